#pragma once
// Sits around the content of the app's shells and opens the call screen whenever a
// new incoming call starts ringing, from anywhere in the app. It shows its child
// unchanged. It follows the call service across a change of signed-in identity.
#include "foundation/app_container.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace velto {

class CallService;
class NavigatorModel;

class CallListener : public QWidget {
    Q_OBJECT
public:
    CallListener(QWidget *child, AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // "/call/" + chat id + "?type=" + type + "&incoming=1", each value percent-encoded.
    static QString incomingLocation(const QString &chatId, const QString &type);

private:
    void listen();
    void onState();

    QWidget *m_child;
    AppContainer &m_c;
    NavigatorModel &m_nav;
    std::shared_ptr<CallService> m_calls;
    QMetaObject::Connection m_subscription;
    std::optional<QString> m_lastIncoming;
};

} // namespace velto
