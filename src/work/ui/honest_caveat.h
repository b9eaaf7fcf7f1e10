#pragma once
// A short honest note on the low surface, beside a gold shield.
#include <QFrame>

namespace velto {

class HonestCaveat : public QFrame {
    Q_OBJECT
public:
    explicit HonestCaveat(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace velto
