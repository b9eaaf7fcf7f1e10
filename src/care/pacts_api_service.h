#pragma once
// Family pacts between two accounts: the records as the service sends them (read
// strictly), the client of the active space's identity, and the list state of the
// screens that show them.
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

template <class T>
struct SpaceScoped;

struct PactResponse {
    QString pactId;
    QString status;
    QString partnerAccountId;
    bool canAccept = false;

    bool operator==(const PactResponse &) const = default;
    // Exactly "active"; every other status waits.
    bool isActive() const { return status == QLatin1String("active"); }
    // "pact_id", "status", "partner_account_id" and "created_at" required text;
    // "pact_type" text or null; "can_accept" boolean or null (false).
    static PactResponse fromJson(const Json &json);
};

struct CreatePactRequest {
    QString partnerAccountId;
    QString pactType = QStringLiteral("family_safety");
    bool allowDndBreakthrough = false;
    QString readReceiptsMode = QStringLiteral("transparent");
    bool sosEnabled = false;

    Json toJson() const; // exactly its five keys, in this order
};

struct SOSResponse {
    QString sosId;
    qint64 recipientsNotified = 0;

    bool operator==(const SOSResponse &) const = default;
    // "sos_id", "pact_id", "sent_at" required text; "recipients_notified" a number
    // cut toward zero, or null (0).
    static SOSResponse fromJson(const Json &json);
};

class PactsApiService : public RestService {
public:
    using RestService::RestService;
    QCoro::Task<QList<PactResponse>> listPacts() const;
    QCoro::Task<PactResponse> createPact(CreatePactRequest request) const;
    QCoro::Task<PactResponse> acceptPact(QString pactId) const;
    QCoro::Task<> dissolvePact(QString pactId) const;
    // Sends {"encrypted_message": null}: an SOS carries no message.
    QCoro::Task<SOSResponse> triggerSOS(QString pactId) const;
};

// Kept; rebuilt over the other identity when the active space or its login changes.
VELTO_PROVIDER_KEY(pactsApiServiceProvider, SpaceScoped<PactsApiService>);
std::shared_ptr<PactsApiService> pactsApiServiceProvider(AppContainer &c);

// The pacts of the signed-in account. Loads with the client current at its first
// read (it does not follow the client; `refresh` reads the current one again).
class PactsListNotifier : public AsyncProvider<QList<PactResponse>> {
public:
    explicit PactsListNotifier(AppContainer &c);
    // Shows loading, loads again and completes when the list or the failure is stored.
    QCoro::Task<> refresh();
    // Accepts, then refreshes; a failed accept reaches the caller and refreshes nothing.
    QCoro::Task<PactResponse> acceptPact(QString pactId);

private:
    AppContainer *m_container;
};

// Auto-disposed by the screens that show it.
VELTO_PROVIDER_KEY(pactsListProvider, PactsListNotifier);
PactsListNotifier &pactsListProvider(AppContainer &c);
void disposePactsListProvider(AppContainer &c);
// After a pact was created elsewhere: a live list loads again.
void invalidatePactsList(AppContainer &c);

} // namespace velto
