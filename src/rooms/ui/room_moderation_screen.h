#pragma once
// The hosts' desk of one room, pushed as a page over the room: pending reports, the
// messages the service's rules held for review, and the members with moderation
// actions. It shares the room's state with the room screen; each action reloads
// the list it changed, and pulling a list down (or F5) loads it again.
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class RoomState;
struct FlaggedMessage;
struct RoomMember;

// Under a member's name: "<role> · 메시지 N" for hosts, "메시지 N" for others.
QString moderationMemberSubtitle(const RoomMember &member);

class RoomModerationScreen : public QWidget {
    Q_OBJECT
public:
    RoomModerationScreen(RoomState *state, NavigatorModel *nav = nullptr, quint64 pageKey = 0,
                         QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // The texts each tab shows now, top to bottom (card texts joined by a line break).
    QStringList tabTexts(int tab) const;
    // The action buttons of the tab's card or row `index` (reports, flagged), or the
    // member menu button of a member row (null when it has none).
    QList<QPushButton *> cardActions(int tab, int index) const;
    QToolButton *memberMenuButton(int index) const;
    // Runs a member action as the member menu does.
    void actOnMember(const QString &action, const QString &spaceId);
    void reloadTab(int tab);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Tab {
        QScrollArea *area;
        QWidget *content;
        QVBoxLayout *layout;
        QList<QWidget *> items;
    };
    void refreshReports();
    void refreshFlagged();
    void refreshMembers();
    // Clears a tab; answers false and shows the placeholder or failure line when the
    // list is not there yet.
    template <class List>
    bool beginTab(Tab &tab, List &list, const QString &failure);
    QLabel *addLine(Tab &tab, const QString &text, bool muted, int top);
    void actOnReport(const QString &reportId, const QString &action);
    void actOnFlagged(const FlaggedMessage &flagged, const QString &action);
    void showFailure(std::exception_ptr failure);

    QPointer<RoomState> m_state;
    QPointer<NavigatorModel> m_nav;
    quint64 m_pageKey;
    QTabWidget *m_tabs;
    Tab m_reports{};
    Tab m_flagged{};
    Tab m_members{};
};

} // namespace velto
