#pragma once
// One community room: its banners, the topic row, the timeline of its messages
// (pages, polling and the live fan-out merged in one list) and the composer. The
// screen owns the room's state; its sheets and pages share it, and it goes with
// the screen.
#include "router/navigator_model.h"
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace velto {

class AppContainer;
class MessageListView;
class MetaBlindBanner;
class RoomState;
class RoomTimelineDelegate;
class RoomTimelineModel;
class VeltoAppBar;
class VeltoBottomSheet;

class OpenChatRoomScreen : public QWidget {
    Q_OBJECT
public:
    OpenChatRoomScreen(AppContainer &c, NavigatorModel *nav, QString roomId, QWidget *parent = nullptr);
    ~OpenChatRoomScreen() override;

    RoomState &state() const { return *m_state; }
    MessageListView *list() const { return m_list; }
    RoomTimelineModel *model() const { return m_model; }
    RoomTimelineDelegate *delegate() const { return m_delegate; }
    QPlainTextEdit *composer() const { return m_composer; }
    QToolButton *sendButton() const { return m_send; }
    QLabel *announcement() const { return m_announcement; }
    MetaBlindBanner *metaBlindBanner() const { return m_metaBlind; }
    QLabel *emptyOrErrorLabel() const { return m_stateLabel; }
    QDialog *disclosure() const { return m_disclosure; }
    bool disclosureAcknowledged() const { return m_acknowledged; }
    bool isSending() const { return m_sending; }
    // The topic buttons: "전체" first, then the room's topics.
    QList<QPushButton *> topicButtons() const { return m_topicButtons; }

    // The app bar's menu: the entries my role sees, as values ("my_alias",
    // "announcement", "slow_mode", "leave" and more for hosts), in menu order.
    QToolButton *menuButton() const { return m_menuButton; }
    QStringList menuEntries();
    void runMenuEntry(const QString &value);
    // The app bar's sheets.
    VeltoBottomSheet *showMemberList();
    VeltoBottomSheet *showJoinRequests();
    VeltoBottomSheet *showTrustPanel();
    // The hosts' moderation page, pushed over the room until it closes.
    void openModeration();
    // The polls, from the composer's poll button; "투표 만들기" there closes it and
    // opens the create sheet.
    QToolButton *pollButton() const { return m_pollButton; }
    VeltoBottomSheet *showPolls();
    VeltoBottomSheet *showCreatePoll();
    // The slow-mode choice while it is open.
    QDialog *slowModeDialog() const { return m_slowModeDialog; }
    // Hosts' "+" in the topic row.
    QToolButton *addTopicButton() const { return m_addTopic; }
    bool topicRowShown() const { return !m_topicRow->isHidden(); }
    void showCreateTopic();
    void confirmDeleteTopic(const QString &topicId, const QString &name);

    void sendNow();
    void selectTopic(const std::optional<QString> &topicId);
    // The message menu sheet for a row: none for own and moderated messages. A right
    // click, the Menu key, Shift+F10 or Enter on a focused message opens it.
    VeltoBottomSheet *openMessageMenu(int row);
    // "신고 사유" for a message, opened by the menu's "신고".
    VeltoBottomSheet *showReportReasons(const QString &messageId);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The parts of the room, top to bottom, and what keeps them current.
    void buildAppBar(QVBoxLayout *column);
    void buildBanners(QVBoxLayout *column);
    void buildTopicRow(QVBoxLayout *column);
    void buildTimeline(QVBoxLayout *column);
    void buildComposer(QVBoxLayout *column);
    void wireSignals();
    void showDisclosure();
    void refreshDetail();
    void refreshTopics();
    void refreshSenderNames();
    void refreshTimelineState();
    void showToast(const QString &text, int ms);
    void editMyAlias();
    void editAnnouncement();
    void editSlowMode();
    void setSlowMode(int seconds);
    void leave();
    void report(const QString &messageId, const QString &reason);
    void hostAction(const QString &action, const QString &messageId, const QString &senderSpaceId);

    AppContainer &m_container;
    QPointer<NavigatorModel> m_nav;
    QString m_roomId;
    RoomState *m_state;
    VeltoAppBar *m_appBar;
    QToolButton *m_menuButton;
    QPointer<QDialog> m_slowModeDialog;
    QToolButton *m_addTopic;
    MetaBlindBanner *m_metaBlind;
    QLabel *m_announcement;
    QWidget *m_topicRow;
    QHBoxLayout *m_topicLayout;
    QList<QPushButton *> m_topicButtons;
    QStackedWidget *m_body;
    QLabel *m_stateLabel;
    MessageListView *m_list;
    RoomTimelineModel *m_model;
    RoomTimelineDelegate *m_delegate;
    QPlainTextEdit *m_composer;
    QToolButton *m_send;
    QToolButton *m_mic;
    QToolButton *m_pollButton;
    QLabel *m_progress;
    QPointer<QDialog> m_disclosure;
    std::optional<QString> m_topic;
    bool m_acknowledged = false;
    bool m_sending = false;
};

} // namespace velto
