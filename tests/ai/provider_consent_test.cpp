// The consent sheet's three forms and the honesty footer: what each says about where
// a conversation goes.
#include "run_task.h"
#include "ai/ui/ai_honesty_footer.h"
#include "ai/ui/provider_consent_sheet.h"
#include "ui/widgets/velto_bottom_sheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// The two flags at the end of this provider are the opposite of consentHost's. With these flags,
// providerConsentForm picks the vendor form even for a private-network address, as the first test
// shows.
AiProviderInfo consentVendor()
{
    return {QStringLiteral("anthropic"), QStringLiteral("Anthropic"), {}, {}, true, false};
}
// Same shape as consentVendor with the two flags reversed. For this provider, the form's kind,
// items, note and warning depend on the base URL's host.
AiProviderInfo consentHost() { return {QStringLiteral("ollama"), QStringLiteral("Ollama"), {}, {}, false, true}; }

// The test looks up the open sheet right after calling this coroutine, so it relies on the
// coroutine running up to showProviderConsent before it returns. The shared optional outlives the
// call, so runUntil can poll it until the sheet resolves.
QCoro::Task<> consentInto(QWidget *anchor, AiProviderInfo provider, QString baseUrl,
                          std::shared_ptr<std::optional<bool>> out)
{
    *out = co_await showProviderConsent(anchor, std::move(provider), std::move(baseUrl));
}

TEST(ProviderConsentForm, VendorLoopbackAndRemoteHostsSayWhereTheConversationGoes)
{
    // The vendor form ignores the address: this private http address would make a host warn, yet
    // the vendor form carries no warning.
    const ProviderConsentForm vendor = providerConsentForm(consentVendor(), QStringLiteral("http://10.0.0.5"));
    EXPECT_EQ(vendor.kind, ProviderConsentForm::Kind::vendor);
    EXPECT_EQ(vendor.title, QStringLiteral("Anthropic 연결"));
    EXPECT_EQ(vendor.items,
              (QStringList{QStringLiteral("회원님이 보내는 대화 내용을 Anthropic 서버로 직접 보내요."),
                           QStringLiteral("VELTO는 이 내용도, 회원님의 키도 받지 않아요. 기기에서 바로 전송돼요."),
                           QStringLiteral("Anthropic의 개인정보 처리방침이 적용돼요.")}));
    EXPECT_EQ(vendor.note, QStringLiteral("Anthropic은 볼 수 있지만 VELTO는 받지 않아요."));
    EXPECT_EQ(vendor.confirm, QStringLiteral("동의하고 연결"));
    EXPECT_TRUE(vendor.warning.isEmpty());

    struct Case {
        const char *url;
        ProviderConsentForm::Kind kind;
        const char *host; // named in the first item for a remote host
        bool warns;
    };
    const Case cases[] = {
        {"http://127.0.0.1:11434", ProviderConsentForm::Kind::loopback, nullptr, false},
        {"http://localhost:11434", ProviderConsentForm::Kind::loopback, nullptr, false},
        {"http://[::1]:11434", ProviderConsentForm::Kind::loopback, nullptr, false},
        {"http://192.168.0.7:11434", ProviderConsentForm::Kind::remoteHost, "192.168.0.7:11434", true},
        {"https://models.example.com", ProviderConsentForm::Kind::remoteHost, "models.example.com", false},
        // A name that merely starts like a loopback one is somewhere else.
        {"http://localhost.example.com", ProviderConsentForm::Kind::remoteHost, "localhost.example.com", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // For a host provider only the kind, items, note and warning vary with the URL. The title
        // and confirm text stay the same.
        const ProviderConsentForm form = providerConsentForm(consentHost(), QString::fromUtf8(c.url));
        EXPECT_EQ(form.kind, c.kind);
        EXPECT_EQ(form.title, QStringLiteral("Ollama 시작하기"));
        EXPECT_EQ(form.confirm, QStringLiteral("시작"));
        ASSERT_EQ(form.items.size(), 2);
        if (c.kind == ProviderConsentForm::Kind::loopback) {
            EXPECT_EQ(form.items.at(0),
                      QStringLiteral("이 대화는 회원님 기기(또는 지정한 로컬 호스트) 안에서만 처리돼요."));
            EXPECT_EQ(form.note, QStringLiteral("이 기기 안에서만 처리돼요."));
        } else {
            EXPECT_TRUE(form.items.at(0).contains(QString::fromUtf8(c.host)));
            for (const QString &line : form.items + QStringList{form.note}) {
                EXPECT_FALSE(line.contains(QStringLiteral("안에서만"))) << line.toStdString();
                EXPECT_FALSE(line.contains(QStringLiteral("전송되지 않아요"))) << line.toStdString();
            }
        }
        // Compares presence only, so the warning's wording can change without breaking this test.
        EXPECT_EQ(!form.warning.isEmpty(), c.warns);
    }
}

TEST(AiHonestyFooterText, NamesWhoReadsTheConversation)
{
    // The second argument picks the on-device wording, which ignores the provider name. The third,
    // when given, is the host's base URL.
    EXPECT_EQ(AiHonestyFooter::textFor(QStringLiteral("Ollama"), true),
              QStringLiteral("이 대화는 이 기기 안에서만 처리돼요 · 어디에도 전송되지 않아요"));
    EXPECT_EQ(AiHonestyFooter::textFor(QStringLiteral("OpenAI"), false),
              QStringLiteral("이 대화는 OpenAI가 읽어요 · 열쇠는 이 기기에만 · VELTO는 받지 않아요"));
    EXPECT_EQ(AiHonestyFooter::textFor(QStringLiteral("AI 워커"), false),
              QStringLiteral("이 대화는 AI 워커가 읽어요 · 열쇠는 이 기기에만 · VELTO는 받지 않아요"));
    EXPECT_EQ(AiHonestyFooter::textFor(QStringLiteral("Anthropic Claude"), false),
              QStringLiteral("이 대화는 Anthropic Claude가 읽어요 · 열쇠는 이 기기에만 · VELTO는 받지 않아요"));
    const QString remote =
        AiHonestyFooter::textFor(QStringLiteral("Ollama"), false, QStringLiteral("http://10.1.2.3:11434"));
    // A remote host is named with its port and its scheme, so the footer can tell an http host
    // apart.
    EXPECT_TRUE(remote.contains(QStringLiteral("10.1.2.3:11434")));
    EXPECT_TRUE(remote.contains(QStringLiteral("http")));
    EXPECT_FALSE(remote.contains(QStringLiteral("안에서만")));
    // For an https host the footer must not carry the phrase about an unencrypted connection.
    EXPECT_FALSE(AiHonestyFooter::textFor(QStringLiteral("Ollama"), false, QStringLiteral("https://gpu.example"))
                     .contains(QStringLiteral("암호화되지 않은")));
    // The local form never names the provider.
    EXPECT_FALSE(AiHonestyFooter::textFor(QStringLiteral("Ollama"), true).contains(QStringLiteral("Ollama")));
}

// Renders each form at 480 px wide and its preferred height, and saves it as a PNG next to the
// test binary. The vendor row passes an empty URL because its form does not depend on the address.
TEST(ProviderConsentSheetTest, PicturesOfTheThreeForms)
{
    const std::tuple<AiProviderInfo, const char *, const char *> forms[] = {
        {consentVendor(), "", "ai_consent_form_vendor.png"},
        {consentHost(), "http://127.0.0.1:11434", "ai_consent_form_loopback.png"},
        {consentHost(), "http://192.168.0.7:11434", "ai_consent_form_remote.png"},
    };
    for (const auto &[provider, url, file] : forms) {
        ProviderConsentSheet sheet(providerConsentForm(provider, QString::fromLatin1(url)));
        sheet.resize(480, sheet.sizeHint().height());
        EXPECT_TRUE(
            sheet.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(file))));
        // A warning label exists only for the remote private-address row, picked out by "192.168"
        // in its URL.
        EXPECT_EQ(sheet.warningLabel() != nullptr, QByteArray(url).contains("192.168"));
    }
}

TEST(ProviderConsentSheetTest, OnlyTheConfirmButtonAnswersYes)
{
    // The anchor sits in a shown, laid-out window, so the sheet has a visible parent to attach to
    // and clicks reach it.
    QWidget window;
    window.resize(480, 720);
    auto *anchor = new QWidget(&window);
    (new QVBoxLayout(&window))->addWidget(anchor);
    window.show();
    enum class Way { Confirm, Cancel, TapOutside, Escape };
    // Four ways to close the same sheet: confirm, cancel, a tap outside and Escape. Only the first
    // may answer yes.
    for (Way way : {Way::Confirm, Way::Cancel, Way::TapOutside, Way::Escape}) {
        SCOPED_TRACE(int(way));
        // A fresh slot each round, so an answer left over from an earlier round cannot satisfy
        // runUntil.
        auto answer = std::make_shared<std::optional<bool>>();
        consentInto(anchor, consentHost(), QStringLiteral("http://192.168.0.7:11434"), answer);
        // Finds the sheet opened by consentInto, which has already run up to its await.
        VeltoBottomSheet *sheet = VeltoBottomSheet::current(anchor);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->topRadius(), 16);
        auto *content = qobject_cast<ProviderConsentSheet *>(sheet->content());
        ASSERT_NE(content, nullptr);
        ASSERT_NE(content->warningLabel(), nullptr);
        EXPECT_EQ(content->confirmButton()->text(), QStringLiteral("시작"));
        switch (way) {
        case Way::Confirm:
            QTest::mouseClick(content->confirmButton(), Qt::LeftButton);
            break;
        case Way::Cancel:
            QTest::mouseClick(content->cancelButton(), Qt::LeftButton);
            break;
        case Way::TapOutside:
            // Point (5, 5) of the sheet widget is taken as lying outside its content, so this
            // click stands for a tap on the dimmed area.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case Way::Escape:
            // Escape is sent to the focused-style confirm button, and it must still count as a
            // refusal.
            QTest::keyClick(content->confirmButton(), Qt::Key_Escape);
            break;
        }
        // Spins the event loop until the coroutine resumes and stores the answer. If that never
        // happens, the assertion ends this round.
        ASSERT_TRUE(runUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, way == Way::Confirm);
    }
}

} // namespace
