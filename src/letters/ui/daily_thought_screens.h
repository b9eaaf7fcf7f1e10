#pragma once
// Daily thoughts: writing today's one thought with one tag, the pool of other
// people's thoughts (resonate, answer, report), and answering one of them.
#include "letters/daily_thoughts_api_service.h"
#include "letters/ui/letter_list_model.h"
#include "letters/ui/letter_reply_screen.h"

#include <QStyledItemDelegate>

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QListView;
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

enum class ThoughtAction { resonate, reply, report };

class PoolThoughtModel : public LetterListModel<PoolThought> {
public:
    enum Role { ThoughtRole = kRecordRole };
    using LetterListModel::LetterListModel;

protected:
    QVariant roleData(const PoolThought &thought, int role) const override;
};

// One thought as a card: its handle and tag, the quoted body and a row of its three
// actions ("공명" or "공명함", "회신하기", "신고"). A click on an action, or Return on the
// current card's chosen action (Left and Right choose), emits `triggered`.
class PoolThoughtDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kInset = 16; // the list's side margin
    static constexpr int kPadding = 16;
    static constexpr int kActionHeight = 40;
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where `action` sits in a card drawn in `rect`.
    static QRect actionRect(const QRect &rect, ThoughtAction action);
    ThoughtAction chosen() const { return m_chosen; }
    void choose(ThoughtAction action) { m_chosen = action; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void triggered(const QModelIndex &index, velto::ThoughtAction action);

private:
    ThoughtAction m_chosen = ThoughtAction::reply;
};

// Today's thoughts of others, loaded afresh at every opening, on a pull and after a
// resonance; what is shown stays until the new list is in.
class DailyThoughtPoolScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };

    DailyThoughtPoolScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);

    View view() const { return m_view; }
    PoolThoughtModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    PoolThoughtDelegate *delegate() const { return m_delegate; }
    VeltoPullToRefresh *pull() const { return m_pull; }
    QCoro::Task<> reload();
    // What a click on the row's action does: resonate (a resonated thought does
    // nothing), answer in the reply screen, or report through the report sheet.
    void trigger(const QModelIndex &index, ThoughtAction action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    QListView *m_list;
    PoolThoughtModel *m_model;
    PoolThoughtDelegate *m_delegate;
    VeltoPullToRefresh *m_pull;
};

class DailyThoughtReplyScreen : public LetterReplyScreen {
    Q_OBJECT
public:
    DailyThoughtReplyScreen(AppContainer &c, NavigatorModel &nav, PoolThought thought, QWidget *parent = nullptr);
};

} // namespace velto
