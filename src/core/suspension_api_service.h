#pragma once
// What a suspended account may still ask the service: why it is suspended, and
// one appeal.
#include "core/auth_session.h"
#include "core/rest_service.h"

#include <QDateTime>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace velto {

// What the service answered to an appeal.
struct AppealResult {
    std::optional<QString> suspensionReason;
    std::optional<QDateTime> submittedAt;

    // An answer body; an empty body counts as an empty object. An unparseable
    // `appeal_submitted_at` counts as absent; any other malformed value is a FormatError.
    static AppealResult fromResponseBody(const QByteArray &body);
};

// Acts as the token each call is given: the suspended screen follows the active
// login as it loads, and appeals as whichever login it holds.
class SuspensionApiService {
public:
    explicit SuspensionApiService(RestOptions options);

    // GET /accounts/me/suspension: the reason, when the service gives one.
    QCoro::Task<std::optional<QString>> fetchSuspensionReason(QString accessToken) const;
    // POST /accounts/me/appeal with {"note"}.
    QCoro::Task<AppealResult> submitAppeal(QString accessToken, QString note) const;

private:
    std::shared_ptr<const RestClient> m_rest;
};

} // namespace velto
