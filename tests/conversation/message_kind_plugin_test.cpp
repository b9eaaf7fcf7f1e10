// A kind of message from outside the conversation area, registered by this test as
// another area registers its own: sent from an engine and from the screen's attach
// sheet, received by the other client through the fake service, previewed in the
// chat list, painted by its own painter, and kept for the next run, without a line
// of the conversation area knowing it.
#include "conversation/conversation_providers.h"
#include "conversation/history_sync.h"
#include "conversation/message_kind_registry.h"
#include "conversation/ui/conversation_delegate.h"
#include "conversation/ui/message_text.h"
#include "messaging/last_message_cache.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/chat_list_logic.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "screen_pair.h"
#include "sheet_buttons.h"
#include "todo_share_kind.h"

#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

void registerTodoShare(AppContainer &c) { messageKindsProvider(c)->add(todoShareKind(), todoShareView()); }

class MessageKindPluginTest : public ScreenPairTest {
protected:
    void SetUp() override
    {
        ScreenPairTest::SetUp();
        openBoth(registerTodoShare);
    }

    ConversationDelegate::RowGeometry bobsRow(int row) const
    {
        auto *delegate = qobject_cast<ConversationDelegate *>(screen->list()->itemDelegate());
        QStyleOptionViewItem option;
        option.rect = screen->list()->visualRect(screen->rowsModel()->index(row));
        option.widget = screen->list();
        return delegate->geometry(option, screen->rowsModel()->index(row));
    }

    QString chatListPreview(Device &d) const
    {
        const QHash<QString, LastMessage> cached = runTask(lastMessageCacheProvider(*d.container)->getAll());
        const auto it = cached.constFind(conv);
        return previewText(it == cached.constEnd() ? std::nullopt : std::optional<LastMessage>(*it));
    }
};

} // namespace

TEST_F(MessageKindPluginTest, AKindFromOutsideIsSentReceivedPreviewedAndPainted)
{
    const TodoShare share{QStringLiteral("장보기"),
                          {QStringLiteral("우유"), QStringLiteral("달걀"), QStringLiteral("빵")}};

    // Sent from Alice's engine: shown to her as the record it is, previewed for her chat list.
    ASSERT_TRUE(runTask(a->send(todoShareContent(share))));
    ASSERT_EQ(a->messages().size(), 1) << a->error().value_or(QString()).toStdString();
    EXPECT_EQ(a->messages().first().content, todoShareContent(share));
    EXPECT_TRUE(a->messages().first().isMine);
    ASSERT_TRUE(runUntil([&] { return chatListPreview(alice) == QStringLiteral("나: 할 일 공유: 장보기"); }, 3000))
        << chatListPreview(alice).toStdString();

    // Received by Bob from the delivery hint alone, and painted by the kind's own painter.
    ASSERT_TRUE(runUntil([&] { return lastOnBobsScreen() && lastOnBobsScreen()->content.as<TodoShare>(); }, 15000));
    EXPECT_EQ(*lastOnBobsScreen()->content.as<TodoShare>(), share);
    EXPECT_FALSE(lastOnBobsScreen()->isMine);
    spin(50);
    const ConversationDelegate::RowGeometry g = bobsRow(1);
    auto *painter = dynamic_cast<TodoSharePainter *>(g.painter);
    ASSERT_TRUE(painter);
    EXPECT_EQ(g.content.size(), QSize(220, 4 * TodoSharePainter::kLine));
    EXPECT_EQ(g.bubble, g.content.adjusted(-16, -16, 16, 16)); // in the card frame it asked for
    EXPECT_EQ(g.bubble.left(), 16);                            // on the sender's side
    screen->list()->viewport()->repaint();
    EXPECT_GT(painter->painted, 0);
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, g.content.center());
    EXPECT_EQ(painter->pressed, QList<qint64>{lastOnBobsScreen()->seq});
    EXPECT_TRUE(spokenMessageText(*lastOnBobsScreen()).startsWith(QStringLiteral("할 일 장보기, 3개")));
    EXPECT_EQ(chatListPreview(bob), QStringLiteral("할 일 공유: 장보기"));

    // Bob shares from the attach sheet entry the kind offers; Alice receives it.
    screen->attachButton()->click();
    ASSERT_TRUE(runUntil([&] { return sheetButton(screen, QStringLiteral("할 일 공유")) != nullptr; }, 2000));
    EXPECT_TRUE(sheetButton(screen, QStringLiteral("사진·GIF"))); // after the conversation's own entries
    sheetButton(screen, QStringLiteral("할 일 공유"))->click();
    ASSERT_TRUE(runUntil(
        [&] {
            return !a->messages().isEmpty() && !a->messages().last().isMine &&
                   a->messages().last().content.as<TodoShare>();
        },
        15000));
    EXPECT_EQ(a->messages().last().content.as<TodoShare>()->title, QStringLiteral("주말 장보기"));

    // Kept: reopened, both messages come back as what they were.
    a->close();
    a = std::make_unique<ConversationController>(*alice.container, conv, bob.accountId);
    runTask(a->start(), 30000);
    ASSERT_EQ(a->messages().size(), 2);
    EXPECT_EQ(a->messages().first().content, todoShareContent(share));
    EXPECT_TRUE(a->messages().last().content.as<TodoShare>());

    // A client that never registered the kind shows the plaintext whole, as any unknown body.
    EXPECT_EQ(MessageKinds().decode(encodeContent(todoShareContent(share))).text,
              QString::fromUtf8(encodeContent(todoShareContent(share))));
}
