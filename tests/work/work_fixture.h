#pragma once
// Work clients on the fake service: each its own container with a life account and
// the work login made by switching to the work space once.
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_service.h"
#include "fake_work.h"
#include "run_task.h"
#include "test_container.h"

#include <memory>

namespace velto::test {

struct WorkClient {
    std::unique_ptr<AppContainer> c;
    AuthSession work;
    QString id() const { return work.accountId; }
};

// A client whose work login exists; the active space stays life unless `enterWork`.
inline WorkClient makeWorkClient(FakeService &service, bool enterWork = false, TestContainerParts parts = {})
{
    WorkClient client;
    client.c = makeTestContainer(service, std::move(parts));
    runTask(ffiKeypairServiceProvider(*client.c)->generateKeypair());
    runTask(authServiceProvider(*client.c)->registerAccount());
    runTask(spaceSessionServiceProvider(*client.c)->switchTo(VeltoSpace::Work));
    if (enterWork)
        activeSpaceProvider(*client.c).set(VeltoSpace::Work);
    client.work = *spaceSessionServiceProvider(*client.c)->workSession();
    return client;
}

// A goal of `owner` put straight into the fake service in `state`; its id.
inline QString seedWorkGoal(FakeService &service, const QString &owner, const QString &title,
                            const QString &state = QStringLiteral("draft"),
                            std::optional<QString> quarter = std::nullopt)
{
    FakeWork &work = service.state<FakeWork>();
    FakeWorkGoal g;
    g.id = QStringLiteral("goal-%1").arg(work.nextId++);
    g.owner = owner;
    g.title = title;
    g.state = state;
    g.quarter = std::move(quarter);
    work.goals.append(g);
    return g.id;
}

} // namespace velto::test
