#include "foundation/api_exception.h"
#include "foundation/json.h"

namespace velto {

ApiException::ApiException(Kind kind, std::optional<int> status, QByteArray body, QString message)
    : m_kind(kind), m_status(status), m_body(std::move(body)), m_message(std::move(message))
{
    m_what = toString().toStdString();
}

QString ApiException::kindName(Kind kind)
{
    switch (kind) {
    case Kind::ConnectTimeout:
        return QStringLiteral("connectionTimeout");
    case Kind::SendTimeout:
        return QStringLiteral("sendTimeout");
    case Kind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case Kind::BadCertificate:
        return QStringLiteral("badCertificate");
    case Kind::BadResponse:
        return QStringLiteral("badResponse");
    case Kind::Cancelled:
        return QStringLiteral("cancel");
    case Kind::ConnectionError:
        return QStringLiteral("connectionError");
    case Kind::Unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QString ApiException::detail() const
{
    try {
        const Json j = parseJson(m_body, JsonLimits::reply());
        if (j.is_object()) {
            auto it = j.find("detail");
            if (it != j.end() && it->is_string())
                return qs(it->get<std::string>());
        }
    } catch (const std::exception &) {
    }
    return {};
}

RedirectRefusedError::RedirectRefusedError(int status, QString targetOrigin)
    : ApiException(Kind::BadResponse, status, {},
                   QStringLiteral("redirect to another origin refused: %1").arg(targetOrigin)),
      m_target(std::move(targetOrigin))
{}

ResponseTooLargeError::ResponseTooLargeError(std::optional<int> status, qint64 limit)
    : ApiException(Kind::BadResponse, status, {},
                   QStringLiteral("response body larger than %1 bytes; transfer aborted").arg(limit)),
      m_limit(limit)
{}

BodyInterruptedError::BodyInterruptedError(int status, QString message)
    : ApiException(Kind::ConnectionError, status, {}, std::move(message))
{}

QString ApiException::toString() const
{
    QString s = QStringLiteral("ApiException [%1]").arg(kindName(m_kind));
    if (m_status)
        s += QStringLiteral(" status=%1").arg(*m_status);
    if (!m_message.isEmpty())
        s += QStringLiteral(": ") + m_message;
    return s;
}

} // namespace velto
