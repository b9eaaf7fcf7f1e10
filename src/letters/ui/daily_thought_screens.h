#pragma once
// Daily thoughts: writing today's one thought with one tag, the pool of other
// people's thoughts (resonate, answer, report), and answering one of them.
#include "letters/daily_thoughts_api_service.h"
#include "letters/ui/letter_reply_screen.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class AppContainer;
class LetterTextEdit;
class NavigatorModel;
class VeltoBusyButton;
class VeltoPullToRefresh;

class DailyThoughtComposeScreen : public QWidget {
    Q_OBJECT
public:
    DailyThoughtComposeScreen(AppContainer &c, NavigatorModel &nav, bool quotaUsed, QWidget *parent = nullptr);

    bool canSend() const;
    std::optional<QString> selectedTag() const { return m_tag; }
    LetterTextEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QLabel *quotaNotice() const { return m_notice; }
    QList<QPushButton *> tagChips() const { return m_chips; }
    VeltoBusyButton *sendButton() const { return m_send; }
    // Picks `tag`, or clears it when it is the one picked.
    void toggleTag(const QString &tag);
    void send();

private:
    static QCoro::Task<> runSend(QPointer<DailyThoughtComposeScreen> self, std::shared_ptr<DailyThoughtsApiService> api,
                                 QString body, QString tag);
    void refresh();

    NavigatorModel &m_nav;
    std::shared_ptr<DailyThoughtsApiService> m_api;
    bool m_quotaUsed;
    bool m_sending = false;
    std::optional<QString> m_tag;
    LetterTextEdit *m_field;
    QLabel *m_counter;
    QLabel *m_notice = nullptr;
    QList<QPushButton *> m_chips;
    VeltoBusyButton *m_send;
};

// One thought of the pool: its handle and tag, the quoted body and its three actions.
class ThoughtCard : public QWidget {
    Q_OBJECT
public:
    explicit ThoughtCard(const PoolThought &thought, QWidget *parent = nullptr);
    const PoolThought &thought() const { return m_thought; }
    QPushButton *resonateButton() const { return m_resonate; }
    QPushButton *replyButton() const { return m_reply; }
    QPushButton *reportButton() const { return m_report; }

private:
    PoolThought m_thought;
    QPushButton *m_resonate;
    QPushButton *m_reply;
    QPushButton *m_report;
};

// Today's thoughts of others, loaded afresh at every opening, on a pull and after a
// resonance; what is shown stays until the new list is in.
class DailyThoughtPoolScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };

    DailyThoughtPoolScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);

    View view() const { return m_view; }
    QList<ThoughtCard *> cards() const;
    VeltoPullToRefresh *pull() const { return m_pull; }
    QCoro::Task<> reload();

private:
    static QCoro::Task<> load(QPointer<DailyThoughtPoolScreen> self, std::shared_ptr<DailyThoughtsApiService> api);
    static QCoro::Task<> runResonate(QPointer<DailyThoughtPoolScreen> self,
                                     std::shared_ptr<DailyThoughtsApiService> api, QString thoughtId);
    static QCoro::Task<> runReport(QPointer<DailyThoughtPoolScreen> self, std::shared_ptr<DailyThoughtsApiService> api,
                                   QString thoughtId, QString reason);
    void showView(View view);
    void setThoughts(const QList<PoolThought> &thoughts);

    NavigatorModel &m_nav;
    std::shared_ptr<DailyThoughtsApiService> m_api;
    View m_view = View::Loading;
    QStackedWidget *m_stack;
    QScrollArea *m_scroll;
    QWidget *m_cardsHolder;
    QVBoxLayout *m_cards;
    VeltoPullToRefresh *m_pull;
};

class DailyThoughtReplyScreen : public LetterReplyScreen {
    Q_OBJECT
public:
    DailyThoughtReplyScreen(AppContainer &c, NavigatorModel &nav, PoolThought thought, QWidget *parent = nullptr);
};

} // namespace velto
