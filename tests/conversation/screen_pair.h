#pragma once
// Alice's conversation engine on one side and Bob's conversation screen on the
// other, over the fake service with the real native library, and the small helpers
// the tests of row content use with them.
#include "conversation/conversation_controller.h"
#include "conversation/conversation_kinds.h"
#include "conversation/ui/conversation_screen.h"
#include "conversation/ui/row_content_painter.h"
#include "router/navigator_model.h"
#include "../crypto/native_lib_support.h"
#include "conversation_devices.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_pictures.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace velto::test {

// Measures and paints a row's content the way the delegate does.
inline QImage paintContent(RowContentPainter &painter, const ChatMessage &m, int maxWidth = 400)
{
    const QSize size = painter.measure(m, maxWidth);
    QImage canvas(std::max(1, size.width()), std::max(1, size.height()), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    painter.paint(p, canvas.rect(), m, m.isMine);
    return canvas;
}

class ScreenPairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ensureCoreLibInstance();
    }

    // Alice's engine and Bob's screen on one conversation; `prepare` runs on each
    // device's container before either opens (kinds of other areas go there).
    void openBoth(const std::function<void(AppContainer &)> &prepare = {})
    {
        conv = registerPair(service, alice, bob);
        if (prepare)
            for (Device *d : {&alice, &bob})
                prepare(*d->container);
        a = std::make_unique<ConversationController>(*alice.container, conv, bob.accountId);
        runTask(a->start(), 30000);
        ASSERT_TRUE(a->e2eReady());
        screen = showConversationScreen(window, QSize(480, 800), *bob.container, nav, conv);
        ASSERT_TRUE(runUntil([&] { return screen->controller().e2eReady(); }, 30000));
    }

    int downloads() const { return service.countTo("GET", QStringLiteral("/storage/:id")); }
    const ChatMessage *lastOnBobsScreen() const
    {
        const int rows = screen->rowsModel()->rowCount();
        return rows > 1 ? screen->rowsModel()->messageAt(rows - 1) : nullptr;
    }
    // Alice's newest received message once it carries media.
    std::optional<ChatMessage> aliceReceivedMedia(int count)
    {
        int seen = 0;
        for (const ChatMessage &m : a->messages())
            if (!m.isMine && mediaOf(m) && ++seen == count)
                return m;
        return std::nullopt;
    }

    FakeService service;
    QString conv;
    Device alice{QStringLiteral("alice")};
    Device bob{QStringLiteral("bob")};
    std::unique_ptr<ConversationController> a;
    NavigatorModel nav;
    QWidget window;
    ConversationScreen *screen = nullptr;
};

} // namespace velto::test
