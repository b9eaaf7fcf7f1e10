/*
 * Wraps a child widget and pushes the incoming call location onto the navigator once for each new
 * ringing call. It subscribes to the call service's state notifier and re-subscribes whenever the
 * container reports that the service has been replaced. The first subscription waits until the
 * event loop runs. A QPointer guard skips it if the widget is destroyed first.
 */
#include "calls/ui/call_listener.h"

#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "router/navigator_model.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

CallListener::CallListener(QWidget *child, AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_child(child), m_c(container), m_nav(navigator)
{
    setObjectName(QStringLiteral("CallListener"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // After the first frame; reading the service starts no media.
    QPointer<CallListener> self(this);
    // The QPointer check matters because the widget can be destroyed before the zero-delay timer
    // fires. The replacement notifier is connected only once, here; later replacements re-run
    // listen.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->listen();
        connect(&callServiceReplacedNotifier(self->m_c), &ChangeNotifier::changed, self, &CallListener::listen);
    });
}

QString CallListener::incomingLocation(const QString &chatId, const QString &type)
{
    // Each value is percent-encoded, so separators cannot leak into the path or query: a chat id
    // of "a b" becomes "a%20b".
    const auto enc = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    return QStringLiteral("/call/") + enc(chatId) + QStringLiteral("?type=") + enc(type) +
           QStringLiteral("&incoming=1");
}

void CallListener::listen()
{
    // Dropping the old connection first keeps a replaced service from still driving onState.
    disconnect(m_subscription);
    m_calls = callServiceProvider(m_c);
    m_subscription = connect(&m_calls->state(), &ChangeNotifier::changed, this, &CallListener::onState);
    // The immediate check catches a call that was already ringing before this subscription
    // existed.
    onState();
}

void CallListener::onState()
{
    const CallState &s = m_calls->current();
    // Repeated state changes during the same ringing call share its callId and push nothing more.
    // A missing chat id yields an empty path segment.
    if (s.phase != CallPhase::incomingRinging || !s.callId || s.callId == m_lastIncoming)
        return;
    m_lastIncoming = s.callId;
    m_nav.push(incomingLocation(s.chatId.value_or(QString()), s.type));
}

} // namespace velto
