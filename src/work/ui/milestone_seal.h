#pragma once
// A milestone's seal: a 56 circle, deep gold with a verified mark when earned, a
// muted "?" when not. Read out as its name, whether it is earned, and what it is for.
#include <QWidget>

namespace velto {

class MilestoneSeal : public QWidget {
    Q_OBJECT
public:
    MilestoneSeal(bool earned, const QString &name, const QString &description, QWidget *parent = nullptr);
    bool earned() const { return m_earned; }
    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_earned;
};

} // namespace velto
