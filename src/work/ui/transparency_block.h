#pragma once
// Three lists of what is seen and by whom: what the manager sees, what the manager
// cannot see, and what the service itself cannot see.
#include <QFrame>
#include <QStringList>

namespace velto {

class TransparencyBlock : public QFrame {
    Q_OBJECT
public:
    TransparencyBlock(const QStringList &managerSees, const QStringList &managerCannotSee,
                      const QStringList &serviceCannotSee, const QString &seesTitle, const QString &cannotSeeTitle,
                      QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace velto
