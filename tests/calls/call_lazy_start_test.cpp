// The media layer starts on first use only: the shells' listener and the call
// service it reads start nothing.
#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "platform/media/media_module.h"
#include "platform/media/media_providers.h"

#include "call_test_support.h"
#include "page_host.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(CallLazyStartTest, TheListenerAndTheCallServiceStartNoMedia)
{
    if (gstreamerStarted())
        GTEST_SKIP() << "an earlier test of this process started the media layer";
    FakeService service;
    ASSERT_TRUE(service.start());
    auto container = signedInContainer(service, QStringLiteral("alice"));
    ASSERT_TRUE(connectWebsocket(*container, service, QStringLiteral("alice")));
    {
        NavigatorModel nav;
        PageHost host(*container, nav);
        nav.start(QStringLiteral("/messages"));
        spin(50);
        EXPECT_TRUE(callServiceProvider(*container));
        EXPECT_TRUE(mediaEngineProvider(*container));
        EXPECT_FALSE(gstreamerStarted());
    }
    runUntil([&] { return !activeAuthSessionProvider(*container).value().isLoading(); });
    spin(20);
}
