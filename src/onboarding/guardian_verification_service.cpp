/*
 * Runs a guardian's consent check through an outside vendor. It starts a verification, opens the
 * vendor's page in the browser and polls the status until the verification is confirmed, rejected,
 * expired or cancelled. GuardianVerificationService holds the vendor origin, a REST client rooted
 * under it, a clock and a launcher, and verify drives start, status and cancel in turn. A
 * GuardianVerificationRun is shared with the caller: its cancel sets a flag and emits wake, which
 * cuts a poll pause short. After each await, verify checks that flag and then tells the vendor to
 * cancel.
 */
#include "onboarding/guardian_verification_service.h"

#include "foundation/codec.h"
#include "foundation/errors.h"
#include "platform/url_launcher.h"

#include <QDebug>

#include <coroutine>

namespace velto {

namespace {

QString requiredText(const Json &json, const char *key)
{
    // An answer that is not an object, or that lacks the key or holds a non-text value, fails with
    // a message that names the key but never the vendor's value.
    if (!json.is_object())
        throw FormatError(QStringLiteral("guardian vendor answer is not an object"));
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw FormatError(QStringLiteral("guardian vendor answer lacks the text \"%1\"").arg(QLatin1String(key)));
    return qs(it->get<std::string>());
}

// Resumes at the run's first wake after it suspended (direct, so a second wake
// before the first is handled finds nothing connected).
struct WakeAwaiter {
    GuardianVerificationRun *run;
    QMetaObject::Connection connection;

    // A run that is already cancelled does not suspend at all, because its single wake has already
    // been emitted and nothing would resume the coroutine.
    bool await_ready() const { return run->isCancelled(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        connection = QObject::connect(run, &GuardianVerificationRun::wake, run, [this, h] {
            QObject::disconnect(connection);
            h.resume();
        });
    }
    void await_resume() const {}
};

// Waits one poll interval on the clock, or less when the run is cancelled.
QCoro::Task<> pause(std::shared_ptr<Clock> clock, std::shared_ptr<GuardianVerificationRun> run, qint64 ms)
{
    if (run->isCancelled())
        co_return;
    GuardianVerificationRun *r = run.get();
    // The timer's wake and a cancel's wake both reach the same awaiter, and whichever comes first
    // ends the pause.
    ClockTimer timer = clock->singleShot(ms, r, [r] { emit r->wake(); });
    WakeAwaiter woken{r, {}};
    co_await woken;
}

} // namespace

GuardianVerificationStart GuardianVerificationStart::fromJson(const Json &json)
{
    GuardianVerificationStart s;
    s.id = requiredText(json, "id");
    // An empty id is refused, and so is a verify_url that Qt's strict parsing does not accept.
    if (s.id.isEmpty())
        throw FormatError(QStringLiteral("guardian verification id is empty"));
    s.verifyUrl = QUrl(requiredText(json, "verify_url"), QUrl::StrictMode);
    if (!s.verifyUrl.isValid())
        throw FormatError(QStringLiteral("guardian verification page is not a valid address"));
    return s;
}

GuardianVerificationStatus guardianStatusFromJson(const Json &json)
{
    const QString status = requiredText(json, "status");
    if (status == QLatin1String("pending"))
        return GuardianVerificationStatus::pending;
    if (status == QLatin1String("confirmed"))
        return GuardianVerificationStatus::confirmed;
    if (status == QLatin1String("rejected"))
        return GuardianVerificationStatus::rejected;
    if (status == QLatin1String("expired"))
        return GuardianVerificationStatus::expired;
    // An unknown status is a FormatError that does not quote the value.
    throw FormatError(QStringLiteral("unknown guardian verification status"));
}

void GuardianVerificationRun::cancel()
{
    // Repeated cancels do nothing, so the flag is set and wake emitted only once.
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit wake();
}

GuardianVerificationService::GuardianVerificationService(QString vendorOrigin, std::shared_ptr<Clock> clock,
                                                         std::shared_ptr<UrlLauncher> launcher, bool requireHttps)
    : m_origin(std::move(vendorOrigin)), m_clock(std::move(clock)), m_launcher(std::move(launcher)),
      m_requireHttps(requireHttps)
{
    RestOptions options;
    options.baseUrl = m_origin + QStringLiteral("/guardian/v1");
    m_rest = std::make_shared<RestClient>(options);
}

void GuardianVerificationService::refusePlainHttp() const
{
    // What the vendor is told (the method, the verification's id) and what it answers
    // decide a guardian's consent: never over a connection anyone between can read or
    // change, outside a development build against the local fake.
    if (m_requireHttps && QUrl(m_origin).scheme() != QLatin1String("https"))
        throw StateError(QStringLiteral("the guardian vendor is reached over https only"));
}

QCoro::Task<GuardianVerificationStart> GuardianVerificationService::start(QString method) const
{
    refusePlainHttp();
    const auto rest = m_rest;
    Json body = Json::object();
    body["method"] = ss(method);
    // The body carries only the method. The answer must be an object with a non-empty id and a
    // valid page address.
    const RestResponse response = co_await rest->post(QStringLiteral("/verifications"), body);
    co_return GuardianVerificationStart::fromJson(response.jsonObject("guardian verification"));
}

QCoro::Task<GuardianVerificationStatus> GuardianVerificationService::status(QString id) const
{
    refusePlainHttp();
    const auto rest = m_rest;
    const RestResponse response = co_await rest->get(QStringLiteral("/verifications/") + pathSegment(id));
    co_return guardianStatusFromJson(response.jsonObject("guardian verification"));
}

QCoro::Task<> GuardianVerificationService::cancel(QString id) const
{
    refusePlainHttp();
    const auto rest = m_rest;
    co_await rest->del(QStringLiteral("/verifications/") + pathSegment(id));
}

bool GuardianVerificationService::isVendorPage(const QUrl &url) const
{
    const QUrl vendor(m_origin);
    // An address is refused when it is invalid, relative or carries user info, or when https is
    // required and it uses another scheme. Otherwise its scheme, host (compared in any case) and
    // port must match the origin. The port defaults to 443 for https and 80 otherwise, so an
    // explicit :443 on an https page matches an origin that names no port.
    if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty())
        return false;
    if (m_requireHttps && url.scheme() != QLatin1String("https"))
        return false;
    return url.scheme() == vendor.scheme() && url.host().compare(vendor.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               vendor.port(vendor.scheme() == QLatin1String("https") ? 443 : 80);
}

QCoro::Task<bool> GuardianVerificationService::verify(QString method,
                                                      std::shared_ptr<GuardianVerificationRun> run) const
{
    // Everything the loop needs is held by the frame: the caller may go meanwhile.
    const GuardianVerificationService self = *this;
    // The lambda captures nothing and takes the service and id by value, so its own frame owns
    // them. A failed cancel is only logged, and the result is false either way.
    const auto abandon = [](GuardianVerificationService service, QString id) -> QCoro::Task<bool> {
        try {
            co_await service.cancel(id);
        } catch (...) {
            qDebug().noquote() << "[GuardianVerification] cancellation not delivered:"
                               << errorText(std::current_exception());
        }
        co_return false;
    };

    if (run->isCancelled())
        co_return false;
    const GuardianVerificationStart started = co_await self.start(method);
    // Cancellation is checked after each request, so a run cancelled while start was in flight
    // still cancels the verification the vendor just made.
    if (run->isCancelled())
        co_return co_await abandon(self, started.id);
    if (!self.isVendorPage(started.verifyUrl)) {
        qDebug().noquote() << "[GuardianVerification] the vendor's page lies off its origin; not opened";
        co_return co_await abandon(self, started.id);
    }
    // A launcher that is absent or fails to open the page is only logged, and polling goes on
    // anyway.
    if (!self.m_launcher || !self.m_launcher->openUrl(started.verifyUrl))
        qDebug().noquote() << "[GuardianVerification] the browser did not open the vendor's page";

    for (;;) {
        // The pause comes before each status request, so the first check happens one poll interval
        // after the page opened. A failed request ends the loop by reaching the caller.
        co_await pause(self.m_clock, run, kPollIntervalMs);
        if (run->isCancelled())
            co_return co_await abandon(self, started.id);
        const GuardianVerificationStatus status = co_await self.status(started.id);
        if (run->isCancelled())
            co_return co_await abandon(self, started.id);
        switch (status) {
        case GuardianVerificationStatus::confirmed:
            co_return true;
        case GuardianVerificationStatus::rejected:
        case GuardianVerificationStatus::expired:
            co_return false;
        case GuardianVerificationStatus::pending:
            break;
        }
    }
}

} // namespace velto
