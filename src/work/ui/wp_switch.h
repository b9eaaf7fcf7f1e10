#pragma once
// The work palette's on/off switch: a teal thumb on a teal track at 40 % when on.
// Space toggles it; its caller names it for assistive technology.
#include <QAbstractButton>

namespace velto {

class WpSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit WpSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace velto
