#include "todos/todo_review_book.h"

#include "foundation/foundation_providers.h"
#include "foundation/preference_store.h"
#include "foundation/task_helper.h"
#include "todos/todo_events.h"
#include "todos/work_todo_collab_service.h"

#include <QDebug>

namespace velto {

TodoReviewBook::TodoReviewBook(std::shared_ptr<PreferenceStore> store) : m_store(std::move(store)) {}

QString TodoReviewBook::storeKey(const QString &account)
{
    return QStringLiteral("velto.todo.reviews_asked.") + account;
}

QList<TodoReview> TodoReviewBook::requested(const QString &account, const QString &todoId) const
{
    return m_requested.value(account).value(todoId);
}

void TodoReviewBook::keepRequested(const QString &account, const TodoReview &review)
{
    QList<TodoReview> &list = m_requested[account][review.todoId];
    list.removeIf([&](const TodoReview &r) { return r.id == review.id; });
    list.append(review);
    emit changed();
}

std::optional<TodoReview> TodoReviewBook::outcome(const QString &account, const QString &todoId) const
{
    const auto byTodo = m_outcomes.constFind(account);
    if (byTodo == m_outcomes.constEnd())
        return std::nullopt;
    const auto it = byTodo->constFind(todoId);
    return it == byTodo->constEnd() ? std::nullopt : std::optional<TodoReview>(*it);
}

void TodoReviewBook::keepOutcome(const QString &account, const TodoReview &review)
{
    auto byTodo = m_requested.find(account);
    if (byTodo != m_requested.end()) {
        auto list = byTodo->find(review.todoId);
        if (list != byTodo->end()) {
            list->removeIf([&](const TodoReview &r) { return r.id == review.id; });
            if (list->isEmpty())
                byTodo->erase(list);
        }
    }
    m_outcomes[account].insert(review.todoId, review);
    emit changed();
}

QList<TodoReviewNotice> &TodoReviewBook::askedOf(const QString &account) const
{
    auto it = m_asked.find(account);
    if (it != m_asked.end())
        return *it;
    QList<TodoReviewNotice> loaded;
    if (const std::optional<QString> text = m_store->getString(storeKey(account))) {
        try {
            const Json list = parseJson(text->toUtf8(), JsonLimits::storedFile());
            if (list.is_array())
                for (const Json &entry : list) {
                    try {
                        if (!entry.is_object() || !entry.contains("review"))
                            continue;
                        const auto todo = entry.find("todo");
                        loaded.append(
                            TodoReviewNotice::fromJson(entry["review"], todo == entry.end() ? nullptr : &*todo));
                    } catch (const FormatError &) {
                        // One unreadable entry costs only itself.
                    }
                }
        } catch (const std::exception &e) {
            qDebug().noquote() << "[TodoReviewBook] the stored reviews are unreadable:" << e.what();
        }
    }
    return *m_asked.insert(account, loaded);
}

void TodoReviewBook::saveAsked(const QString &account)
{
    const QList<TodoReviewNotice> &list = askedOf(account);
    if (list.isEmpty()) {
        m_store->remove(storeKey(account));
        return;
    }
    Json out = Json::array();
    for (const TodoReviewNotice &n : list)
        out.push_back(n.toJson());
    m_store->setString(storeKey(account), QString::fromUtf8(dumpJson(out)));
}

QList<TodoReviewNotice> TodoReviewBook::asked(const QString &account) const { return askedOf(account); }

std::optional<TodoReviewNotice> TodoReviewBook::askedFor(const QString &account, const QString &todoId) const
{
    const QList<TodoReviewNotice> &list = askedOf(account);
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (it->todoId == todoId)
            return *it;
    return std::nullopt;
}

void TodoReviewBook::keepAsked(const QString &account, const TodoReviewNotice &review)
{
    QList<TodoReviewNotice> &list = askedOf(account);
    list.removeIf([&](const TodoReviewNotice &n) { return n.id == review.id; });
    list.append(review);
    while (list.size() > kAskedLimit)
        list.removeFirst();
    saveAsked(account);
    emit changed();
}

void TodoReviewBook::forget(const QString &account, const QString &todoId, const QString &reviewId)
{
    QList<TodoReviewNotice> &asked = askedOf(account);
    const qsizetype askedBefore = asked.size();
    asked.removeIf([&](const TodoReviewNotice &n) { return n.id == reviewId; });
    if (asked.size() != askedBefore)
        saveAsked(account);
    auto byTodo = m_requested.find(account);
    if (byTodo != m_requested.end()) {
        auto list = byTodo->find(todoId);
        if (list != byTodo->end()) {
            list->removeIf([&](const TodoReview &r) { return r.id == reviewId; });
            if (list->isEmpty())
                byTodo->erase(list);
        }
    }
    emit changed();
}

std::shared_ptr<TodoReviewBook> todoReviewBookProvider(AppContainer &c)
{
    return c.get(todoReviewBookProviderKey,
                 [&c] { return std::make_shared<TodoReviewBook>(preferenceStoreProvider(c)); });
}

void followTodoReviews(AppContainer &c, const std::shared_ptr<TodoEvents> &hub)
{
    const std::shared_ptr<TodoReviewBook> book = todoReviewBookProvider(c);
    if (!hub || book->m_followed.lock() == hub)
        return;
    book->m_followed = hub;
    AppContainer *container = &c; // owns the book, and with it this connection
    QObject::connect(hub.get(), &TodoEvents::todoReviewStream, book.get(), [container](const TodoReviewEvent &e) {
        // The client stays alive until the frame is taken, even when the login changes meanwhile.
        auto take = [](std::shared_ptr<WorkTodoCollabService> api, TodoReviewEvent event) -> QCoro::Task<> {
            co_await api->takeReviewEvent(std::move(event));
        };
        detach(take(workTodoCollabServiceProvider(*container), e), QStringLiteral("todo.review"));
    });
}

} // namespace velto
