/*
 * Turns each session value into one WsClient call: disconnect for none, otherwise connect with a
 * two-valued tag and the token.
 */
#include "core/ws_session_binder.h"
#include "foundation/ws_client.h"

namespace velto {

void WsSessionBinder::apply(const std::optional<WsSessionIdentity> &session)
{
    if (!session) {
        m_client.disconnect();
        return;
    }
    const QString tag = session->spaceTag == QLatin1String("work") ? QStringLiteral("work") : QStringLiteral("life");
    m_client.connect(tag, session->accessToken);
}

void WsSessionBinder::apply(const AsyncValue<std::optional<WsSessionIdentity>> &value)
{
    // Without data the socket is left as it is.
    if (value.hasValue())
        apply(*value.value);
}

} // namespace velto
