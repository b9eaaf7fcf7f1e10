#include "calls/voice_verification_api_service.h"

#include "core/auth_service.h"
#include "foundation/codec.h"

#include <QDebug>

namespace velto {

CallSealResult parseSealState(const Json &reply)
{
    if (!reply.is_object())
        return CallSealResult::pending;
    const auto it = reply.find("seal_state");
    if (it == reply.end() || !it->is_string())
        return CallSealResult::pending;
    const std::string v = it->get<std::string>();
    if (v == "GREEN")
        return CallSealResult::green;
    if (v == "AMBER")
        return CallSealResult::amber;
    if (v == "RED")
        return CallSealResult::red;
    return CallSealResult::pending;
}

namespace {

RestOptions sealOptions(const QString &apiBase)
{
    RestOptions o;
    o.baseUrl = apiBase;
    o.connectTimeoutMs = VoiceVerificationApiService::kTimeoutMs;
    o.receiveTimeoutMs = VoiceVerificationApiService::kTimeoutMs;
    return o;
}

} // namespace

VoiceVerificationApiService::VoiceVerificationApiService(std::shared_ptr<AuthService> lifeAuth, QString apiBase)
    : m_auth(std::move(lifeAuth)), m_client(std::make_shared<RestClient>(sealOptions(apiBase)))
{}

QCoro::Task<CallSealResult> VoiceVerificationApiService::fetchSealState(QString callId) const
{
    const auto &session = m_auth->currentSession();
    if (!session || session->accessToken.isEmpty())
        co_return CallSealResult::pending;
    const std::shared_ptr<const RestClient> client = m_client;
    const HttpHeaders bearer = RestClient::bearer(session->accessToken);
    const QString path = QStringLiteral("/calls/") + pathSegment(callId) + QStringLiteral("/seal-state");
    try {
        const RestResponse response = co_await client->get(path, bearer);
        co_return parseSealState(parseJson(response.body));
    } catch (const std::exception &e) {
        qDebug().noquote() << "[VoiceVerificationApiService] seal state not read:" << e.what();
        co_return CallSealResult::pending;
    }
}

} // namespace velto
