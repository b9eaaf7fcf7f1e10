/*
 * Fetches, parses and changes the account's consent list and data export over REST with a bearer
 * token. Each request builds a new RestClient from options(), held in a local shared_ptr across
 * its co_await. ConsentRecords keeps two parallel lists, types and states, whose indices always
 * match, so find and set look up by a type's position. fetchExport parses on a worker thread and
 * turns a caught error message back into a FormatError when it resumes.
 */
#include "profile/account_data_api.h"

#include "foundation/json_list.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <utility>
#include <memory>

namespace velto {

// Initialised once on the first call, as a function-local static; every caller gets a reference to
// the same list.
const QList<ConsentKind> &ConsentRecords::kinds()
{
    static const QList<ConsentKind> all{
        {QStringLiteral("terms_of_service"), QStringLiteral("서비스 이용약관"), true},
        {QStringLiteral("privacy_policy"), QStringLiteral("개인정보 처리방침"), true},
        {QStringLiteral("age_14_plus"), QStringLiteral("만 14세 이상"), true},
        {QStringLiteral("guardian_consent"), QStringLiteral("법정대리인 동의"), true},
        {QStringLiteral("marketing"), QStringLiteral("마케팅 정보 수신"), false},
        {QStringLiteral("analytics"), QStringLiteral("통계 · 분석"), false},
    };
    return all;
}

ConsentRecords ConsentRecords::fromBody(const QByteArray &body)
{
    using Entry = std::pair<QString, AccountConsentState>;
    // readJsonList runs this lambda on each element under the key: a non-object entry or a missing
    // text consent_type throws, a missing granted reads false and a missing policy_version takes
    // the default.
    const QList<Entry> entries = readJsonList<Entry>(body, "consents", [](const Json &entry) {
        if (!entry.is_object())
            throw FormatError(QStringLiteral("consents: an entry is not an object"));
        const JsonReader r(entry, "ConsentRecord");
        return Entry(
            r.reqString("consent_type"),
            AccountConsentState{r.boolOr("granted", false), r.stringOr("policy_version", kDefaultPolicyVersion)});
    });
    ConsentRecords out;
    // Example: entries (marketing, true) then (marketing, false) keep only the first, so
    // find("marketing") gives granted true; both lists grow together so their indices stay paired.
    for (const Entry &entry : entries) {
        if (!out.m_types.contains(entry.first)) {
            out.m_types.append(entry.first);
            out.m_states.append(entry.second);
        }
    }
    return out;
}

std::optional<AccountConsentState> ConsentRecords::find(const QString &type) const
{
    const qsizetype i = m_types.indexOf(type);
    if (i < 0)
        return std::nullopt;
    return m_states[i];
}

// Upsert: a new type goes at the end, leaving earlier positions unchanged; a known type keeps its
// slot and only its state is replaced.
void ConsentRecords::set(const QString &type, AccountConsentState state)
{
    const qsizetype i = m_types.indexOf(type);
    if (i < 0) {
        m_types.append(type);
        m_states.append(std::move(state));
    } else {
        m_states[i] = std::move(state);
    }
}

namespace {
// A missing key or a non-array value counts as 0, so an export without, say, "devices" still
// parses.
qint64 listLength(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? qint64(it->size()) : 0;
}
} // namespace

DataExport DataExport::fromBody(const QByteArray &body)
{
    // Checked before parsing so that an empty or whitespace-only answer gets its own message
    // rather than a parser error.
    if (body.trimmed().isEmpty())
        throw FormatError(QStringLiteral("data export: the answer has no body"));
    const Json result = parseJsonObject(body, "data export", JsonLimits::reply());
    DataExport out;
    // dump(2) indents with two spaces; this text is all that is kept of the parsed object.
    out.pretty = QString::fromStdString(result.dump(2));
    out.consents = listLength(result, "consents");
    out.devices = listLength(result, "devices");
    out.contacts = listLength(result, "contacts");
    out.roomMemberships = listLength(result, "room_memberships");
    return out;
}

AccountDataApi::AccountDataApi(QString apiBase, QString accessToken)
    : m_apiBase(std::move(apiBase)), m_token(std::move(accessToken))
{}

// JSON-sending calls get jsonHeaders, others only an Accept header; the bearer header for the
// stored token is appended to either.
RestOptions AccountDataApi::options(int receiveTimeoutMs, bool sendsJson) const
{
    RestOptions o;
    o.baseUrl = m_apiBase;
    o.receiveTimeoutMs = receiveTimeoutMs;
    o.defaultHeaders = sendsJson ? RestOptions::jsonHeaders() : HttpHeaders{{"Accept", "application/json"}};
    o.defaultHeaders.append(RestClient::bearer(m_token));
    return o;
}

QCoro::Task<ConsentRecords> AccountDataApi::listConsents() const
{
    const auto http = std::make_shared<const RestClient>(options(15000, true));
    const RestResponse response = co_await http->get(QStringLiteral("/accounts/me/consents"));
    co_return ConsentRecords::fromBody(response.body);
}

QCoro::Task<> AccountDataApi::setConsent(QString type, QString policyVersion, bool granted) const
{
    const auto http = std::make_shared<const RestClient>(options(15000, true));
    Json one = Json::object();
    one["consent_type"] = ss(type);
    one["policy_version"] = ss(policyVersion);
    one["granted"] = granted;
    Json body = Json::object();
    body["consents"] = Json::array({one});
    // A single consent is always wrapped in the list, and the locale field is fixed.
    body["locale"] = "ko";
    co_await http->post(QStringLiteral("/accounts/me/consents"), body);
}

QCoro::Task<DataExport> AccountDataApi::fetchExport() const
{
    const auto http = std::make_shared<const RestClient>(options(20000, false));
    const RestResponse response = co_await http->get(QStringLiteral("/accounts/me/export"));
    // Copied out so the worker lambda captures its own byte array by value instead of reaching
    // into the response.
    const QByteArray body = response.body;
    // Large exports take long to read and print: keep the UI thread free meanwhile.
    // A worker's exception would reach us as an unhandled one: carry it back as text.
    QFuture<std::pair<std::optional<DataExport>, QString>> parsing = QtConcurrent::run([body] {
        try {
            return std::pair<std::optional<DataExport>, QString>(DataExport::fromBody(body), QString());
        } catch (const VeltoError &e) {
            return std::pair<std::optional<DataExport>, QString>(std::nullopt, e.message());
        }
    });
    // The coroutine resumes when the worker finishes; a VeltoError thrown there arrives as an
    // empty optional carrying its message.
    auto parsed = co_await parsing;
    if (!parsed.first)
        throw FormatError(parsed.second);
    DataExport out = std::move(*parsed.first);
    co_return out;
}

} // namespace velto
