#pragma once
// The identity check of a legal guardian, for a user under 14, at the guardian
// vendor (its origin is a build setting). The client starts a verification by text
// message or card, opens the vendor's page in the browser, and polls until the
// vendor confirms or refuses. Nothing of the guardian is kept.
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <memory>

namespace velto {

class UrlLauncher;

enum class GuardianVerificationStatus { pending, confirmed, rejected, expired };

// What the vendor answers to a start; both keys are required texts.
struct GuardianVerificationStart {
    QString id;
    QUrl verifyUrl;

    static GuardianVerificationStart fromJson(const Json &json);
};

// The "status" of a verification; an unknown status is a FormatError.
GuardianVerificationStatus guardianStatusFromJson(const Json &json);

// One running verification, which its screen may cancel at any time.
class GuardianVerificationRun : public QObject {
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }

signals:
    void wake(); // the poll timer fired or the run was cancelled

private:
    bool m_cancelled = false;
};

class GuardianVerificationService {
public:
    static constexpr qint64 kPollIntervalMs = 2000;

    // `requireHttps`: the vendor is called, and its page opened, only over https
    // (every build but a development one); a call to a plain http origin then fails
    // with a StateError before anything is sent.
    GuardianVerificationService(QString vendorOrigin, std::shared_ptr<Clock> clock,
                                std::shared_ptr<UrlLauncher> launcher, bool requireHttps);

    // POST /guardian/v1/verifications {"method": "sms" or "card"}.
    QCoro::Task<GuardianVerificationStart> start(QString method) const;
    // GET /guardian/v1/verifications/{id}.
    QCoro::Task<GuardianVerificationStatus> status(QString id) const;
    // DELETE /guardian/v1/verifications/{id}.
    QCoro::Task<> cancel(QString id) const;

    // Whether the vendor's page may be opened: the vendor's own scheme, host and
    // port, and https unless the build allows plain http.
    bool isVendorPage(const QUrl &url) const;

    // One verification from start to outcome: true only when the vendor confirmed
    // the guardian. Polls every 2 s on the clock. A cancelled run sends the
    // cancellation (once the verification exists) and answers false; a page off the
    // vendor's origin is never opened (the verification is cancelled). Transport and
    // format failures reach the caller.
    QCoro::Task<bool> verify(QString method, std::shared_ptr<GuardianVerificationRun> run) const;

    const QString &vendorOrigin() const { return m_origin; }

private:
    void refusePlainHttp() const;

    QString m_origin;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<UrlLauncher> m_launcher;
    bool m_requireHttps;
    std::shared_ptr<RestClient> m_rest;
};

} // namespace velto
