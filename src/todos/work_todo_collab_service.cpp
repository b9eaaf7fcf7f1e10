/*
 * Carries out the collaborative side of a work to-do over REST: handing it to another account,
 * asking for and deciding a review, and listing, adding and deleting comments. Every free-text
 * field is sealed by the crypto service, bound to the space scope, a kind and the to-do, before it
 * is sent. Each sealed field the service echoes back is opened with the same kind and to-do. A
 * review book keyed by account records reviews this member requested, reviews asked of it and
 * decided outcomes: requestReview adds, approve and reject remove, and review events add asked
 * reviews and outcomes. The container builds the service per work session and keeps one comment
 * loader per to-do, which callers release or invalidate by id.
 */
#include "todos/work_todo_collab_service.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "core/work_scoped.h"
#include "crypto/crypto_providers.h"
#include "crypto/todo_crypto_service.h"
#include "foundation/api_exception.h"
#include "foundation/clock.h"
#include "foundation/codec.h"
#include "foundation/foundation_providers.h"
#include "todos/todo_events.h"
#include "todos/todo_review_book.h"
#include "todos/work_todo.h"

#include <vector>

namespace velto {

namespace {

const QString kMemoKind = QStringLiteral("memo");
const QString kCommentKind = QStringLiteral("comment");
const QString kReasonKind = QStringLiteral("review_reason");

QString todoPath(const QString &todoId)
{
    // One segment each, whatever the ids hold: an id from elsewhere never reaches another path.
    return QStringLiteral("/todos/") + pathSegment(todoId);
}

// The clock's UTC time converted to local time, used as the "now" that the record readers take.
QDateTime collabNow(const std::shared_ptr<Clock> &clock) { return clock->nowUtc().toLocalTime(); }

// Absent sealed text stays absent without calling the opener; present text opens with the given
// kind, bound to the to-do.
QCoro::Task<std::optional<QString>> openOptional(const WorkTodoCollabService *service, std::optional<QString> sealed,
                                                 QString kind, QString todoId)
{
    if (!sealed)
        co_return std::nullopt;
    co_return co_await service->open(*sealed, kind, todoId);
}

} // namespace

WorkTodoCollabService::WorkTodoCollabService(AuthSessionFacade auth, std::shared_ptr<TodoCryptoService> crypto,
                                             QString scope, RestOptions options, std::shared_ptr<Clock> clock,
                                             std::shared_ptr<TodoReviewBook> book, QString account)
    : RestService(std::move(auth), std::move(options)), m_crypto(crypto), m_opener(std::move(crypto), scope),
      m_scope(std::move(scope)), m_clock(std::move(clock)), m_book(std::move(book)), m_account(std::move(account))
{}

QCoro::Task<QString> WorkTodoCollabService::seal(QString text, QString kind, QString todoId) const
{
    // The local copy of the shared pointer keeps the crypto service alive across the await.
    const auto crypto = m_crypto;
    // Bound to the to-do: a value the service moves to another to-do does not open there.
    co_return co_await crypto->encrypt(text, kind, m_scope, todoId);
}

QCoro::Task<std::optional<QString>> WorkTodoCollabService::sealOptional(std::optional<QString> text, QString kind,
                                                                        QString todoId) const
{
    if (!text)
        co_return std::nullopt;
    co_return co_await seal(*text, kind, todoId);
}

QCoro::Task<QString> WorkTodoCollabService::open(QString sealed, QString kind, QString todoId) const
{
    // Memos, reasons and comments are opened with AlsoUnbound; the title in openNoticeTodo goes
    // through the opener without it.
    return m_opener.open(std::move(sealed), std::move(kind), std::move(todoId), SealedTextOpener::Binding::AlsoUnbound);
}

QCoro::Task<QList<QString>> WorkTodoCollabService::openMany(QList<QString> sealed, QString kind, QString todoId) const
{
    QList<SealedText> bound;
    bound.reserve(sealed.size());
    // Every value is paired with the same to-do id, so a single openMany call opens a whole
    // comment list.
    for (QString &value : sealed)
        bound.append({std::move(value), todoId});
    return m_opener.openMany(std::move(bound), std::move(kind), SealedTextOpener::Binding::AlsoUnbound);
}

QCoro::Task<TodoHandoff> WorkTodoCollabService::handoff(QString todoId, QString toAccountId,
                                                        std::optional<QString> memo, bool isExternal)
{
    // The memo is sealed before the request, so a sealing failure sends nothing.
    const std::optional<QString> sealed = co_await sealOptional(std::move(memo), kMemoKind, todoId);
    const HttpHeaders auth = bearer();
    const auto http = client();
    const auto clock = m_clock;
    const RestResponse response = co_await http->post(todoPath(todoId) + QStringLiteral("/handoff"),
                                                      handoffBody(toAccountId, sealed, isExternal), auth);
    // jsonObject fails a reply that is not an object. The echoed memo is opened as a memo of this
    // to-do, and an absent one stays absent.
    const Json json = response.jsonObject("TodoHandoff");
    const std::optional<QString> opened =
        co_await openOptional(this, sealedField(json, "memo_ciphertext", "TodoHandoff"), kMemoKind, todoId);
    co_return TodoHandoff::fromJson(json, opened, collabNow(clock));
}

QCoro::Task<TodoReview> WorkTodoCollabService::requestReview(QString todoId, QString reviewerAccountId,
                                                             std::optional<QString> memo)
{
    const std::optional<QString> sealed = co_await sealOptional(std::move(memo), kMemoKind, todoId);
    const HttpHeaders auth = bearer();
    const auto http = client();
    const auto book = m_book;
    const QString account = m_account;
    const RestResponse response = co_await http->post(todoPath(todoId) + QStringLiteral("/review"),
                                                      reviewRequestBody(reviewerAccountId, sealed), auth);
    const Json json = response.jsonObject("TodoReview");
    const std::optional<QString> openedMemo =
        co_await openOptional(this, sealedField(json, "memo_ciphertext", "TodoReview"), kMemoKind, todoId);
    // The memo opens with the memo kind and the opinion with the review-reason kind, the same kind
    // rejectReview seals a reason with.
    const std::optional<QString> openedOpinion =
        co_await openOptional(this, sealedField(json, "opinion_ciphertext", "TodoReview"), kReasonKind, todoId);
    const TodoReview review = TodoReview::fromJson(json, openedMemo, openedOpinion);
    // The book records the review as requested by this account only after both fields have opened.
    book->keepRequested(account, review);
    co_return review;
}

QCoro::Task<> WorkTodoCollabService::approveReview(QString todoId, QString reviewId)
{
    // Approval sends no body.
    co_await decide(std::move(todoId), std::move(reviewId), QStringLiteral("/approve"), std::nullopt);
}

QCoro::Task<> WorkTodoCollabService::rejectReview(QString todoId, QString reviewId, std::optional<QString> reason)
{
    const std::optional<QString> sealed = co_await sealOptional(std::move(reason), kReasonKind, todoId);
    // A rejection always sends rejectBody, carrying the sealed reason or none.
    co_await decide(std::move(todoId), std::move(reviewId), QStringLiteral("/reject"), rejectBody(sealed));
}

QCoro::Task<> WorkTodoCollabService::decide(QString todoId, QString reviewId, QString action,
                                            std::optional<Json> body) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const auto book = m_book;
    const QString account = m_account;
    // On success, and on a 409, the book drops the review; a 409 is still rethrown. Any other
    // failure leaves the review waiting and reaches the caller.
    try {
        co_await http->post(todoPath(todoId) + QStringLiteral("/review/") + pathSegment(reviewId) + action,
                            std::move(body), auth);
    } catch (const ApiException &e) {
        // A review the service says is already decided waits no longer, here either.
        if (e.status() == 409)
            book->forget(account, todoId, reviewId);
        throw;
    }
    book->forget(account, todoId, reviewId);
}

QCoro::Task<QList<TodoComment>> WorkTodoCollabService::listComments(QString todoId)
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const auto clock = m_clock;
    const RestResponse response = co_await http->get(todoPath(todoId) + QStringLiteral("/comments"), auth);
    Json list = Json::array();
    // An empty or all-whitespace reply, and a JSON null, both count as an empty list. Anything
    // else that is not a list is a FormatError.
    if (!response.body.trimmed().isEmpty()) {
        list = parseJson(response.body, JsonLimits::reply());
        if (list.is_null())
            list = Json::array();
        if (!list.is_array())
            throw FormatError(QStringLiteral("comments: expected a JSON list"));
    }
    QList<QString> sealed;
    sealed.reserve(qsizetype(list.size()));
    // Takes one sealed text per element. The text is empty where the element is not an object or
    // its body_ciphertext is missing or not text, so bodies[i] stays paired with list[i].
    for (const Json &element : list) {
        const auto it = element.is_object() ? element.find("body_ciphertext") : element.end();
        sealed.append(it != element.end() && it->is_string() ? qs(it->get<std::string>()) : QString());
    }
    // Every body opens before any element is read; a malformed element fails the
    // list only then.
    const QList<QString> bodies = co_await openMany(std::move(sealed), kCommentKind, todoId);
    // Read once, so every comment in the list gets the same "now".
    const QDateTime now = collabNow(clock);
    QList<TodoComment> out;
    out.reserve(qsizetype(list.size()));
    // Every element is tried, and the first failure is kept and thrown after the loop, so one bad
    // element fails the whole list. With three elements where the second fails, the first and
    // third parse, then the second's error is thrown and nothing is returned.
    std::exception_ptr firstError;
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            out.append(TodoComment::fromJson(list[i], bodies[qsizetype(i)], now));
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    co_return out;
}

QCoro::Task<TodoComment> WorkTodoCollabService::addComment(QString todoId, QString text)
{
    const QString sealed = co_await seal(text, kCommentKind, todoId);
    const HttpHeaders auth = bearer();
    const auto http = client();
    const auto clock = m_clock;
    const RestResponse response =
        co_await http->post(todoPath(todoId) + QStringLiteral("/comments"), commentBody(sealed), auth);
    const Json json = response.jsonObject("TodoComment");
    const std::optional<QString> body = sealedField(json, "body_ciphertext", "TodoComment");
    // A reply without body_ciphertext opens the empty text instead of failing here.
    const QString opened = co_await open(body.value_or(QString()), kCommentKind, todoId);
    co_return TodoComment::fromJson(json, opened, collabNow(clock));
}

QCoro::Task<> WorkTodoCollabService::deleteComment(QString todoId, QString commentId)
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    co_await http->del(todoPath(todoId) + QStringLiteral("/comments/") + pathSegment(commentId), std::nullopt, auth);
}

QList<TodoReview> WorkTodoCollabService::requestedReviews(const QString &todoId) const
{
    return m_book->requested(m_account, todoId);
}

std::optional<TodoReview> WorkTodoCollabService::reviewOutcome(const QString &todoId) const
{
    return m_book->outcome(m_account, todoId);
}

std::optional<TodoReviewNotice> WorkTodoCollabService::askedReview(const QString &todoId) const
{
    // An empty account gives none without asking the book.
    if (m_account.isEmpty())
        return std::nullopt;
    return m_book->askedFor(m_account, todoId);
}

QList<TodoReviewNotice> WorkTodoCollabService::askedReviews() const
{
    return m_account.isEmpty() ? QList<TodoReviewNotice>() : m_book->asked(m_account);
}

QCoro::Task<TodoReview> WorkTodoCollabService::openNotice(TodoReviewNotice notice) const
{
    // Copies the notice's ids and status, then opens its sealed memo and opinion with the kinds
    // they were sealed with.
    TodoReview review;
    review.id = notice.id;
    review.todoId = notice.todoId;
    review.reviewerAccountId = notice.reviewerAccountId;
    review.status = notice.status;
    review.memo = co_await openOptional(this, notice.memoSealed, kMemoKind, notice.todoId);
    review.opinion = co_await openOptional(this, notice.opinionSealed, kReasonKind, notice.todoId);
    co_return review;
}

QCoro::Task<std::optional<WorkTodo>> WorkTodoCollabService::openNoticeTodo(TodoReviewNotice notice) const
{
    // A notice that carries no to-do record gives none.
    if (!notice.todo)
        co_return std::nullopt;
    const Json record = *notice.todo;
    // The record must hold title_ciphertext as text; WorkTodo::fromJson then reads the rest of the
    // record strictly.
    const QString sealed = JsonReader(record, "WorkTodo").reqString("title_ciphertext");
    // A title opens only bound to its own to-do, as the to-do list opens it.
    const QString title = co_await m_opener.open(sealed, QStringLiteral("title"), notice.todoId);
    co_return WorkTodo::fromJson(record, title);
}

QCoro::Task<> WorkTodoCollabService::takeReviewEvent(TodoReviewEvent event)
{
    const QString account = m_account;
    const auto book = m_book;
    // Events are ignored when there is no account.
    if (account.isEmpty())
        co_return;
    const TodoReviewNotice &notice = event.review;
    const bool pending = notice.status == QLatin1String("pending");
    // An undecided event is kept as asked only when this member is the reviewer and the review is
    // still pending; all other undecided events are dropped.
    if (!event.decided) {
        // Asked of this member: kept, sealed, until it decides.
        if (notice.reviewerAccountId == account && pending)
            book->keepAsked(account, notice);
        co_return;
    }
    // A decided event still marked pending carries no outcome and is dropped.
    if (pending)
        co_return;
    // The outcome is kept only after its memo and opinion open; if opening throws, the book is
    // left unchanged.
    const TodoReview outcome = co_await openNotice(notice);
    book->keepOutcome(account, outcome);
}

std::shared_ptr<WorkTodoCollabService> workTodoCollabServiceProvider(AppContainer &c)
{
    return workScoped(c, workTodoCollabServiceProviderKey, [&c](AuthSessionFacade auth) {
        const auto &session = auth.currentSession();
        // Without a session, or with an empty space id, the scope is "work". Without a session the
        // account is empty, which turns off asked-review lookups and event handling.
        const QString scope = session && !session->spaceId.isEmpty() ? session->spaceId : QStringLiteral("work");
        const QString account = session ? session->accountId : QString();
        return std::make_shared<WorkTodoCollabService>(std::move(auth), todoCryptoServiceProvider(c), scope,
                                                       standardRestOptions(c.settings().apiBase()), clockProvider(c),
                                                       todoReviewBookProvider(c), account);
    });
}

// Holds one comment loader per to-do id inside the container, so every caller asking for the same
// to-do shares that loader.
struct TodoCommentsFamily {
    QHash<QString, std::shared_ptr<TodoCommentsLoader>> members;
};

std::shared_ptr<TodoCommentsLoader> todoCommentsProvider(AppContainer &c, const QString &todoId)
{
    // The family is created on first use, and later calls get the same one.
    auto family = c.get(todoCommentsFamilyKey, [] { return std::make_shared<TodoCommentsFamily>(); });
    auto &slot = family->members[todoId];
    if (!slot) {
        AppContainer *container = &c;
        // The loader keeps a raw container pointer and resolves the service on each load, not when
        // the loader is made. The container must outlive the loader.
        slot = std::make_shared<TodoCommentsLoader>([container, todoId]() -> QCoro::Task<QList<TodoComment>> {
            const std::shared_ptr<WorkTodoCollabService> api = workTodoCollabServiceProvider(*container);
            co_return co_await api->listComments(todoId);
        });
    }
    return slot;
}

void releaseTodoCommentsProvider(AppContainer &c, const QString &todoId, std::shared_ptr<TodoCommentsLoader> held)
{
    // Unlike get, peek is given no factory here; an absent family or a null handle means there is
    // nothing to release.
    const auto family = c.peek(todoCommentsFamilyKey);
    if (!family || !held)
        return;
    const auto it = family->members.find(todoId);
    // The family's reference and the caller's: nobody else watches it.
    if (it != family->members.end() && *it == held && held.use_count() <= 2)
        family->members.erase(it);
}

void invalidateTodoComments(AppContainer &c, const QString &todoId)
{
    // Nothing is created here: a to-do with no loader is skipped.
    if (const auto family = c.peek(todoCommentsFamilyKey))
        if (const auto loader = family->members.value(todoId))
            loader->invalidate();
}

} // namespace velto
