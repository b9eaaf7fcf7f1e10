#pragma once
// What the onboarding tests share: a client container on the fake service with a
// registered life account, and the real native library.
#include "core/core_providers.h"
#include "fake_account.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "ui/widgets/velto_alert_dialog.h"

#include "../crypto/native_lib_support.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace velto::test {

inline QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// A client whose life account is registered and whose session provider holds it.
inline std::unique_ptr<AppContainer> signedInClient(FakeService &service, TestContainerParts parts = {})
{
    auto c = makeTestContainer(service, std::move(parts));
    registerNewAccount(*c);
    sessionProvider(*c).reload();
    runTask(sessionProvider(*c).future());
    return c;
}

// The shared alert dialog open over `w`'s window, if any.
inline VeltoAlertDialog *openAlertOver(QWidget *w)
{
    for (auto *d : w->window()->findChildren<VeltoAlertDialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

inline QString accountIdOf(AppContainer &c) { return authServiceProvider(c)->currentSession()->accountId; }
inline QString tokenOf(AppContainer &c) { return authServiceProvider(c)->currentSession()->accessToken; }

} // namespace velto::test
