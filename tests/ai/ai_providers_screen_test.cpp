// The providers screen against the fake vendors: rows and their states, the connect
// dialog's checks, the consent in between, and a disconnect that takes the work AI
// features' entries along.
#include "fake_anthropic.h"
#include "fake_ai_vendors.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "ai/ai_key_store.h"
#include "ai/ai_provider.h"
#include "ai/providers/ollama_provider.h"
#include "ai/ui/ai_providers_screen.h"
#include "ai/ui/provider_consent_sheet.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class AiProvidersScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        TestContainerParts parts;
        parts.credentials = store;
        c = makeTestContainer(service, parts);
        // The local host is the fake's Ollama module, on this computer as a real one would be.
        AiProviderList providers = makeAiProviders(c->settings());
        providers.back() =
            std::make_shared<OllamaProvider>(service.origin() + QStringLiteral("/ollama"), AiTimeouts{3000, 3000});
        c->override(kAiProvidersKey, std::make_shared<AiProviderList>(providers));
    }

    AiProvidersScreen *open()
    {
        screen = std::make_unique<AiProvidersScreen>(*c, nullptr);
        screen->resize(480, 800);
        screen->show();
        EXPECT_TRUE(runUntil([&] { return !screen->isLoading(); }));
        return screen.get();
    }

    AiConnectDialog *dialogFor(const QString &providerId)
    {
        QTest::mouseClick(screen->actionButton(providerId), Qt::LeftButton);
        AiConnectDialog *dialog = nullptr;
        EXPECT_TRUE(runUntil([&] { return (dialog = screen->findChild<AiConnectDialog *>()) != nullptr; }));
        return dialog;
    }

    ProviderConsentSheet *consentSheet()
    {
        ProviderConsentSheet *sheet = nullptr;
        EXPECT_TRUE(runUntil([&] {
            VeltoBottomSheet *s = VeltoBottomSheet::current(screen.get());
            sheet = s ? qobject_cast<ProviderConsentSheet *>(s->content()) : nullptr;
            return sheet != nullptr;
        }));
        return sheet;
    }

    FakeService service;
    std::shared_ptr<InMemoryCredentialStore> store = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<AppContainer> c;
    std::unique_ptr<AiProvidersScreen> screen;
};

TEST_F(AiProvidersScreenTest, RowsShowEachProvidersStateAndDisconnectTakesTheWorkEntriesAlong)
{
    store->poke(QStringLiteral("claude_api_key::work"), kFakeAnthropicKey);
    store->poke(QStringLiteral("ai_consent::work"), QStringLiteral("true"));
    store->poke(QStringLiteral("ai_key::openai::work"), QString()); // an empty key is no key
    store->poke(QStringLiteral("ai_host::ollama::work"), QStringLiteral("whatever"));
    open();
    const std::tuple<const char *, const char *, const char *> rows[] = {
        {"anthropic", "연결됨", "해제"},
        {"openai", "키 필요", "연결"},
        {"google", "키 필요", "연결"},
        {"ollama", "연결됨", "해제"},
    };
    for (const auto &[id, state, action] : rows) {
        SCOPED_TRACE(id);
        EXPECT_EQ(screen->stateLabel(QString::fromLatin1(id))->text(), QString::fromUtf8(state));
        EXPECT_EQ(screen->actionButton(QString::fromLatin1(id))->accessibleName(), QString::fromUtf8(action));
    }

    QTest::mouseClick(screen->actionButton(QStringLiteral("anthropic")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !screen->isConnected(QStringLiteral("anthropic")); }));
    EXPECT_EQ(store->peek(QStringLiteral("claude_api_key::work")), std::nullopt);
    EXPECT_EQ(store->peek(QStringLiteral("ai_consent::work")), std::nullopt);
    EXPECT_EQ(screen->stateLabel(QStringLiteral("anthropic"))->text(), QStringLiteral("키 필요"));
    EXPECT_EQ(VeltoBottomSheet::current(screen.get()), nullptr); // no question asked
}

TEST_F(AiProvidersScreenTest, TheDialogChecksTheFieldAndShowsTheVendorsRefusal)
{
    open();
    struct Case {
        const char *provider;
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"anthropic", "   ", "키를 입력해 주세요."},
        {"ollama", " \t ", "호스트를 입력해 주세요."},
        {"anthropic", "sk-ant-api03-velto-fake-key-401", "키가 올바르지 않아요."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        AiConnectDialog *dialog = dialogFor(QString::fromLatin1(k.provider));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->field()->echoMode(),
                  QLatin1String(k.provider) == QLatin1String("ollama") ? QLineEdit::Normal : QLineEdit::Password);
        dialog->field()->setText(QString::fromUtf8(k.text));
        QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return dialog->errorLabel()->isVisible() && !dialog->isBusy(); }));
        EXPECT_EQ(dialog->errorLabel()->text(), QString::fromUtf8(k.error));
        EXPECT_TRUE(dialog->testButton()->isEnabled());
        EXPECT_EQ(dialog->field()->text(), QString::fromUtf8(k.text)); // kept for a correction
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return screen->findChild<AiConnectDialog *>() == nullptr; }));
    }
    EXPECT_EQ(VeltoBottomSheet::current(screen.get()), nullptr);
    EXPECT_FALSE(screen->isConnected(QStringLiteral("anthropic")));
}

TEST_F(AiProvidersScreenTest, AGoodKeyIsStoredTrimmedOnlyAfterConsent)
{
    open();
    for (bool consent : {false, true}) {
        SCOPED_TRACE(consent);
        AiConnectDialog *dialog = dialogFor(QStringLiteral("anthropic"));
        ASSERT_NE(dialog, nullptr);
        dialog->field()->setText(QStringLiteral("  ") + kFakeAnthropicKey + QStringLiteral("  "));
        QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
        ProviderConsentSheet *sheet = consentSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->form().kind, ProviderConsentForm::Kind::vendor);
        QTest::mouseClick(consent ? sheet->confirmButton() : sheet->cancelButton(), Qt::LeftButton);
        if (!consent) {
            ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen.get()) == nullptr; }));
            spin(30);
            EXPECT_EQ(store->peek(QStringLiteral("claude_api_key::work")), std::nullopt);
            EXPECT_EQ(store->peek(QStringLiteral("ai_consent::work")), std::nullopt);
            EXPECT_EQ(screen->stateLabel(QStringLiteral("anthropic"))->text(), QStringLiteral("키 필요"));
        }
    }
    ASSERT_TRUE(runUntil([&] { return screen->isConnected(QStringLiteral("anthropic")); }));
    EXPECT_EQ(store->peek(QStringLiteral("claude_api_key::work")), kFakeAnthropicKey);
    EXPECT_EQ(store->peek(QStringLiteral("ai_consent::work")), QStringLiteral("true"));
    ASSERT_NE(VeltoToast::current(screen.get()), nullptr);
    EXPECT_EQ(VeltoToast::current(screen.get())->text(),
              aiProviderById(*c, QStringLiteral("anthropic"))->displayName() + QStringLiteral(" 연결됐어요."));
}

TEST_F(AiProvidersScreenTest, TheLocalHostKeepsItsPrefilledAddressAndAsksTheLoopbackConsent)
{
    open();
    AiConnectDialog *dialog = dialogFor(QStringLiteral("ollama"));
    ASSERT_NE(dialog, nullptr);
    const QString prefilled = service.origin() + QStringLiteral("/ollama");
    EXPECT_EQ(dialog->field()->text(), prefilled);
    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    ProviderConsentSheet *sheet = consentSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form().kind, ProviderConsentForm::Kind::loopback);
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("시작"));
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return screen->isConnected(QStringLiteral("ollama")); }));
    EXPECT_EQ(store->peek(QStringLiteral("ai_host::ollama::work")), prefilled);
    EXPECT_EQ(store->peek(QStringLiteral("ai_consent::ollama::work")), QStringLiteral("true"));
    EXPECT_EQ(screen->stateLabel(QStringLiteral("ollama"))->text(), QStringLiteral("연결됨"));
}

} // namespace
