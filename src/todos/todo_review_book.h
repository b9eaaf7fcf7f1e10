#pragma once
// What this client knows of to-do reviews beyond the screen that shows one: the
// reviews it asked for while they wait, the outcomes it heard in this run, and the
// reviews asked of it until it decides them. No endpoint lists reviews, so this is
// all there is. It lasts for the whole run and is keyed by the work account: a
// renewed work login finds its reviews again, another account never sees them. The
// reviews asked of this member are also kept on the device (at most `kAskedLimit`,
// the newest), their texts sealed exactly as the service sent them.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "todos/todo_collab.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace velto {

class PreferenceStore;
class TodoEvents;

class TodoReviewBook : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr qsizetype kAskedLimit = 100;

    explicit TodoReviewBook(std::shared_ptr<PreferenceStore> store);
    static QString storeKey(const QString &account);

    // The reviews of the to-do that `account` asked for and that are not decided, oldest first.
    QList<TodoReview> requested(const QString &account, const QString &todoId) const;
    void keepRequested(const QString &account, const TodoReview &review);
    // The last outcome of a review of the to-do that `account` asked for, heard in this run.
    std::optional<TodoReview> outcome(const QString &account, const QString &todoId) const;
    // Keeps a decided review, which no longer waits.
    void keepOutcome(const QString &account, const TodoReview &review);

    // The reviews asked of `account` that wait for its decision, oldest first.
    QList<TodoReviewNotice> asked(const QString &account) const;
    std::optional<TodoReviewNotice> askedFor(const QString &account, const QString &todoId) const;
    void keepAsked(const QString &account, const TodoReviewNotice &review);

    // A review decided (or found decided) by `account`: it waits no longer, as asked
    // of it or asked by it.
    void forget(const QString &account, const QString &todoId, const QString &reviewId);

private:
    friend void followTodoReviews(AppContainer &c, const std::shared_ptr<TodoEvents> &hub);
    using ByTodo = QHash<QString, QList<TodoReview>>;

    QList<TodoReviewNotice> &askedOf(const QString &account) const;
    void saveAsked(const QString &account);

    std::shared_ptr<PreferenceStore> m_store;
    QHash<QString, ByTodo> m_requested;
    QHash<QString, QHash<QString, TodoReview>> m_outcomes;
    mutable QHash<QString, QList<TodoReviewNotice>> m_asked; // read from the store on first use
    std::weak_ptr<TodoEvents> m_followed;
};

// Kept for the whole run.
VELTO_PROVIDER_KEY(todoReviewBookProvider, TodoReviewBook);
std::shared_ptr<TodoReviewBook> todoReviewBookProvider(AppContainer &c);

// Hands the review frames of `hub` to the work login's collaboration client, which
// opens what it must and writes the book; once per hub.
void followTodoReviews(AppContainer &c, const std::shared_ptr<TodoEvents> &hub);

} // namespace velto
