#pragma once
// "group/:groupId/settings" under both message routes: one group conversation's
// name and member count, the invite-link card (not available yet), its members
// with their roles, and leaving the group.
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
struct ConversationMember;

// The label of a member: its first 8 characters when longer, else all of it.
QString memberLabel(const QString &spaceId);
// The circle's letter: the first character of the label in upper case, "?" for none.
QString memberInitial(const QString &spaceId);
// "방장", "관리자" or "" for any other role.
QString roleBadgeText(const QString &role);

class GroupSettingsScreen : public QWidget {
    Q_OBJECT
public:
    GroupSettingsScreen(AppContainer &container, NavigatorModel &navigator, QString groupId, QString groupName,
                        QWidget *parent = nullptr);

    QLabel *countLabel() const { return m_count; }
    QLabel *membersTitle() const { return m_membersTitle; }
    QWidget *membersBlock() const { return m_members; }
    QWidget *inviteCard() const { return m_inviteCard; }
    QPushButton *leaveButton() const { return m_leave; }
    // "다시 시도" of the error card, or null.
    QPushButton *retryButton() const { return m_retry; }

    // Asks, and on "나가기" leaves this screen for the one beneath it.
    QCoro::Task<> confirmLeave();

private:
    void render();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    QString m_groupId;
    QLabel *m_count;
    QLabel *m_membersTitle;
    QWidget *m_members;
    QVBoxLayout *m_membersLayout;
    QWidget *m_inviteCard;
    QPushButton *m_leave;
    QPushButton *m_retry = nullptr;
};

} // namespace velto
