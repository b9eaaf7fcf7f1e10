#pragma once
// The caller seal's query: what the service concluded about one call. It always
// acts as the life login and never fails: any failure reads as "no verdict yet".
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class AuthService;

enum class CallSealResult { green, amber, red, pending };

// "GREEN", "AMBER" and "RED" (exactly, upper case) name a verdict; anything else is pending.
CallSealResult parseSealState(const Json &reply);

class VoiceVerificationApiService {
public:
    static constexpr int kTimeoutMs = 5000;

    VoiceVerificationApiService(std::shared_ptr<AuthService> lifeAuth, QString apiBase);

    // GET /calls/<id>/seal-state with the life login's bearer.
    QCoro::Task<CallSealResult> fetchSealState(QString callId) const;

private:
    std::shared_ptr<AuthService> m_auth;
    std::shared_ptr<const RestClient> m_client;
};

} // namespace velto
