#pragma once
// A standing notice: small centred text on a muted, rounded box.
#include <QWidget>

class QLabel;

namespace velto {

class VeltoDisclosureBanner : public QWidget {
    Q_OBJECT
public:
    explicit VeltoDisclosureBanner(const QString &text, QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_label;
};

} // namespace velto
