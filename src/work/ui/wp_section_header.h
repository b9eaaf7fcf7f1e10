#pragma once
// A section heading of the progress-arc screen: the label between two thin rules.
#include <QWidget>

namespace velto {

class WpSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit WpSectionHeader(const QString &label, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
};

} // namespace velto
