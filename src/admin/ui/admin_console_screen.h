#pragma once
// The staff console's home: the four staff tools, each naming the permission the
// service will ask for, and the live step-up elevation with its minutes left. It
// checks no role itself: each tool shows its own blocked view when refused.
#include "foundation/clock.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace velto {

class AppContainer;
class NavigatorModel;
class StaffElevation;
class VeltoQuietCard;

// A small chip with a lock mark and "요구 권한: " followed by the permission.
class AdminPermChip : public QWidget {
    Q_OBJECT
public:
    explicit AdminPermChip(const QString &permission, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *m_label;
};

class AdminConsoleScreen : public QWidget {
    Q_OBJECT
public:
    AdminConsoleScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~AdminConsoleScreen() override;

    // The entry cards in order: role grants, audit log, moderation queue, step-up.
    const QList<VeltoQuietCard *> &entries() const { return m_entries; }
    QList<AdminPermChip *> chips() const;
    // The live elevation line; hidden while none is live.
    QLabel *elevationLabel() const { return m_elevation; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void addEntry(int glyph, const QString &title, const QString &subtitle, const QString &permission,
                  const QString &path);
    void showElevation();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<StaffElevation> m_holder;
    QList<VeltoQuietCard *> m_entries;
    QWidget *m_column = nullptr;
    QLabel *m_elevation = nullptr;
    ClockTimer m_tick;
};

} // namespace velto
