#pragma once
// The work screens' loading placeholder: bars of one height on the surface colour,
// 12 apart, inset 16; one node read as "불러오는 중".
#include <QWidget>

namespace velto {

class WpSkeletonList : public QWidget {
    Q_OBJECT
public:
    WpSkeletonList(int bars, int barHeight, QWidget *parent = nullptr);
    int bars() const { return m_bars; }
    int barHeight() const { return m_barHeight; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_bars;
    int m_barHeight;
};

} // namespace velto
