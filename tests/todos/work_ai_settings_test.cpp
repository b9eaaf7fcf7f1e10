// The AI key settings screen, reached by its route, against the fake vendor: the
// mask, a key tested before it is saved, an edit undoing the test, removal taking
// the consent with it, the copied key leaving the clipboard, and the hub buttons.
#include "core/anthropic_client.h"
#include "fake_anthropic.h"
#include "fake_service.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "run_task.h"
#include "test_container.h"
#include "todos/todos_module.h"
#include "todos/ui/work_ai_settings_screen.h"
#include "todos/work_ai_providers.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "utf8.h"
#include "widget_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class WorkAiSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service, {.credentials = credentials});
        registerTodosScreens(registry);
        nav.start(QStringLiteral("/work/todos"));
    }

    // The screen as the route builds it, shown.
    std::unique_ptr<WorkAiSettingsScreen> open()
    {
        nav.push(QStringLiteral("/work/todos/ai-settings"));
        std::unique_ptr<QWidget> made(registry.create(*container, nav, nav.currentPage()->match));
        EXPECT_NE(qobject_cast<WorkAiSettingsScreen *>(made.get()), nullptr);
        if (!qobject_cast<WorkAiSettingsScreen *>(made.get()))
            return nullptr;
        std::unique_ptr<WorkAiSettingsScreen> screen(static_cast<WorkAiSettingsScreen *>(made.release()));
        screen->resize(480, 1100);
        screen->show();
        spin(20); // the stored key is read
        return screen;
    }
    void type(WorkAiSettingsScreen &screen, const QString &text)
    {
        screen.keyField()->setFocus();
        QTest::keyClicks(screen.keyField(), text);
    }
    void retype(WorkAiSettingsScreen &screen, const QString &text)
    {
        screen.keyField()->selectAll();
        QTest::keyClick(screen.keyField(), Qt::Key_Backspace);
        type(screen, text);
    }
    int messagesSent() const { return service.countTo("POST", QStringLiteral("/anthropic/v1/messages")); }
    static bool shows(WorkAiSettingsScreen &screen, const QString &text)
    {
        return visibleTexts(&screen).contains(text);
    }

    FakeService service;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<AppContainer> container;
    ScreenRegistry registry;
    NavigatorModel nav;
};

TEST(WorkAiKeyMask, ShowsTheVendorPrefixAndTheLastFourOnly)
{
    const struct {
        const char *key;
        const char *masked;
    } cases[] = {
        {"", "••••"},
        {"abcd", "••••"},
        {"abcde", "sk-ant-••••bcde"},
        {"sk-ant-api03-secret-9XyZ", "sk-ant-••••9XyZ"},
        {"other-vendor-key-1234", "sk-ant-••••1234"}, // the prefix is the vendor's, never the key's own
        {"키가한글인경우다섯", "sk-ant-••••경우다섯"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WorkAiSettingsScreen::mask(s(c.key)), s(c.masked)) << c.key;
}

TEST_F(WorkAiSettingsTest, AKeyIsTestedThenSavedAndAnEditUndoesTheTest)
{
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->isStored());
    EXPECT_TRUE(shows(*screen, s("Claude API 키 입력")));
    EXPECT_TRUE(shows(*screen, s("Anthropic 콘솔(console.anthropic.com)에서 발급한 키를 붙여넣으세요.")));
    EXPECT_TRUE(shows(*screen, s("·  새로 입력한 할 일의 제목도 카테고리·태그 추천을 위해 Anthropic으로 보냅니다.")));
    EXPECT_EQ(screen->keyField()->placeholderText(), s("sk-ant-..."));
    EXPECT_EQ(screen->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(screen->saveButton()->isEnabled());

    // A blank field is refused on the spot.
    type(*screen, QStringLiteral("   "));
    screen->testButton()->click();
    EXPECT_EQ(screen->errorLabel()->text(), s("키를 입력해 주세요."));
    EXPECT_EQ(messagesSent(), 0);

    // Refusals, each in its own words; the save stays off.
    for (const auto &[key, text] :
         std::vector<std::pair<QString, QString>>{{kFakeAnthropicKey401, s("키가 올바르지 않아요.")},
                                                  {kFakeAnthropicKey403, s("이 키에 권한이 없어요.")},
                                                  {kFakeAnthropicKey429, s("연결할 수 없어요 (네트워크 확인).")}}) {
        retype(*screen, key);
        EXPECT_TRUE(screen->errorLabel()->isHidden()); // an edit clears the last error
        screen->testButton()->click();
        EXPECT_TRUE(screen->testButton()->isBusy());
        ASSERT_TRUE(runUntil([&] { return !screen->isTesting(); }));
        EXPECT_EQ(screen->errorLabel()->text(), text);
        EXPECT_TRUE(screen->errorLabel()->isVisible());
        EXPECT_FALSE(screen->saveButton()->isEnabled());
    }

    // A working key with blanks around it is tested and saved without them.
    retype(*screen, QStringLiteral("  ") + kFakeAnthropicKey + QStringLiteral(" "));
    screen->testButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->isTested(); }));
    EXPECT_EQ(service.requests().last().header("x-api-key"), kFakeAnthropicKey.toUtf8());
    EXPECT_TRUE(screen->successLabel()->isVisible());
    EXPECT_TRUE(screen->saveButton()->isEnabled());

    // An edit after the test takes it back.
    type(*screen, QStringLiteral("x"));
    EXPECT_FALSE(screen->isTested());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_FALSE(screen->successLabel()->isVisible());
    screen->saveButton()->click();
    EXPECT_EQ(credentials->peek(AnthropicClient::kKeyEntry), std::nullopt);

    // A test still running when the field changes does not pass the new text.
    QTest::keyClick(screen->keyField(), Qt::Key_Backspace);
    service.delayNext("POST", QStringLiteral("/anthropic/v1/messages"), 300);
    screen->testButton()->click();
    type(*screen, QStringLiteral("y"));
    ASSERT_TRUE(runUntil([&] { return !screen->isTesting(); }));
    EXPECT_FALSE(screen->isTested());
    EXPECT_FALSE(screen->saveButton()->isEnabled());

    QTest::keyClick(screen->keyField(), Qt::Key_Backspace);
    QTest::keyClick(screen->keyField(), Qt::Key_Return); // Enter tests too
    ASSERT_TRUE(runUntil([&] { return screen->isTested(); }));
    screen->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->isStored(); }));
    EXPECT_EQ(credentials->peek(AnthropicClient::kKeyEntry), kFakeAnthropicKey);
    EXPECT_EQ(screen->keyField()->text(), QString());
    EXPECT_FALSE(screen->isTested());
    EXPECT_EQ(screen->maskedLabel()->text(), s("sk-ant-••••-200"));
    EXPECT_TRUE(shows(*screen, s("✓ 연결됨")));
    EXPECT_TRUE(shows(*screen, s("키 교체")));
    EXPECT_FALSE(shows(*screen, s("Claude API 키 입력")));
    ASSERT_NE(VeltoToast::current(screen.get()), nullptr);
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), s("Claude AI 키가 저장됐어요."));
    EXPECT_TRUE(screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("todos_ai_settings.png"))));

    // Opened again, the stored key shows masked at once.
    screen.reset();
    nav.pop();
    auto again = open();
    ASSERT_TRUE(again);
    ASSERT_TRUE(runUntil([&] { return again->isStored(); }));
    EXPECT_EQ(again->maskedLabel()->text(), s("sk-ant-••••-200"));
}

TEST_F(WorkAiSettingsTest, RemovalAsksFirstAndTakesTheConsentAlong)
{
    credentials->poke(AnthropicClient::kKeyEntry, QStringLiteral("abc"));
    credentials->poke(AnthropicClient::kConsentEntry, QStringLiteral("true"));
    auto screen = open();
    ASSERT_TRUE(runUntil([&] { return screen->isStored(); }));
    EXPECT_EQ(screen->maskedLabel()->text(), s("••••"));

    screen->disconnectButton()->click();
    VeltoAlertDialog *dialog = nullptr;
    ASSERT_TRUE(runUntil([&] { return (dialog = VeltoAlertDialog::current(screen.get())) != nullptr; }));
    EXPECT_EQ(dialog->titleLabel()->text(), s("AI 연결 해제"));
    EXPECT_EQ(dialog->messageLabel()->text(), s("Claude API 키를 삭제하면 AI 기능이 비활성화됩니다."));
    dialog->cancelButton()->click();
    spin(50);
    EXPECT_TRUE(screen->isStored());
    EXPECT_EQ(credentials->peek(AnthropicClient::kKeyEntry), QStringLiteral("abc"));

    screen->disconnectButton()->click();
    ASSERT_TRUE(runUntil([&] { return (dialog = VeltoAlertDialog::current(screen.get())) != nullptr; }));
    EXPECT_EQ(dialog->actionButton()->text(), s("삭제"));
    dialog->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return !screen->isStored(); }));
    EXPECT_EQ(credentials->peek(AnthropicClient::kKeyEntry), std::nullopt);
    EXPECT_EQ(credentials->peek(AnthropicClient::kConsentEntry), std::nullopt);
    EXPECT_TRUE(shows(*screen, s("Claude API 키 입력")));

    // A new key saved here brings no consent back: the document still asks for one.
    type(*screen, kFakeAnthropicKey);
    screen->testButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->isTested(); }));
    screen->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->isStored(); }));
    const auto ai = workMcpServiceProvider(*container);
    EXPECT_FALSE(runTask(ai->hasConsent()));
    EXPECT_EQ(runTask(ai->suggestTags({}, {}, s("제목"))).reason(), s("동의 없음"));
}

TEST_F(WorkAiSettingsTest, ACopiedKeyIsMarkedSecretAndLeavesTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto screen = open();
    type(*screen, QStringLiteral(" sk-ant-typed "));
    ASSERT_TRUE(screen->isObscured());
    screen->copyButton()->click(); // hidden or not, the field as typed
    EXPECT_EQ(clipboard->text(), QStringLiteral(" sk-ant-typed "));
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    ASSERT_NE(VeltoToast::current(screen.get()), nullptr);
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), s("복사됨"));
    EXPECT_EQ(screen->clipboardTimer()->interval(), 30'000);
    EXPECT_TRUE(screen->clipboardTimer()->isActive());

    // After its time the key goes, when it is still what the clipboard holds.
    screen->clipboardTimer()->start(1);
    ASSERT_TRUE(runUntil([&] { return clipboard->text().isEmpty(); }));

    // Something the member copied since stays.
    screen->copyButton()->click();
    clipboard->setText(QStringLiteral("다른 내용"));
    screen->clipboardTimer()->start(1);
    spin(50);
    EXPECT_EQ(clipboard->text(), s("다른 내용"));

    // Closing the screen takes the key along.
    screen->copyButton()->click();
    screen.reset();
    EXPECT_TRUE(clipboard->text().isEmpty());
}

TEST_F(WorkAiSettingsTest, TheEyeShowsOnlyWhileHeldAndTheHubButtonsPush)
{
    auto screen = open();
    type(*screen, QStringLiteral("sk-ant-x"));
    QTest::mousePress(screen->revealButton(), Qt::LeftButton);
    EXPECT_EQ(screen->keyField()->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(screen->revealButton(), Qt::LeftButton);
    EXPECT_EQ(screen->keyField()->echoMode(), QLineEdit::Password);

    for (QWidget *w :
         {static_cast<QWidget *>(screen->keyField()), static_cast<QWidget *>(screen->copyButton()),
          static_cast<QWidget *>(screen->revealButton()), static_cast<QWidget *>(screen->testButton()),
          static_cast<QWidget *>(screen->chatButton()), static_cast<QWidget *>(screen->providersButton())}) {
        EXPECT_FALSE(w->accessibleName().isEmpty());
        EXPECT_NE(w->focusPolicy() & Qt::TabFocus, 0) << w->accessibleName().toStdString();
    }

    screen->chatButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/ai"));
    nav.pop();
    screen->providersButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/ai/providers"));
    nav.pop();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/todos/ai-settings"));
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/todos"));
}

} // namespace
