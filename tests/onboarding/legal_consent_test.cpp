// The consent step: documents read to their end unlock their consents, the
// under-14 answer needs the guardian, Continue moves to account creation.
#include "onboarding/legal_documents.h"
#include "onboarding/ui/legal_consent_screen.h"
#include "onboarding/ui/onboarding_widgets.h"

#include "wizard_harness.h"
#include "utf8.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

using namespace velto;
using namespace velto::test;

namespace {

class LegalConsentTest : public WizardTest {
protected:
    LegalConsentScreen *openConsent()
    {
        onboarding().enterLegalConsent();
        open(QStringLiteral("/onboarding/consent"));
        auto *consent = screen<LegalConsentScreen>();
        EXPECT_NE(consent, nullptr);
        spin(30); // the first frame's fit check
        return consent;
    }

    static void scrollToEnd(QScrollArea *doc)
    {
        doc->verticalScrollBar()->setValue(doc->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(LegalConsentTest, TheDocumentsAreShippedLineByLineWithTheConfiguredAddress)
{
    const QString terms = legalDocumentText(LegalDocument::termsOfService, QStringLiteral("https://web.example/"));
    const QStringList lines = terms.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 26); // 25 lines, each ending with a line break
    EXPECT_EQ(lines[0], s("서비스 이용약관 (v1.0 · 2026-05-31)"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[3],
              s("본 약관은 VELTO(이하 \"회사\")이 제공하는 메시징 서비스(이하 \"서비스\")의 이용에 관한 조건 및 "
                "절차, 회사와 이용자의 권리·의무 및 책임사항을 규정함을 목적으로 합니다."));
    EXPECT_EQ(lines[24], s("이하 생략 (전문: https://web.example/terms)"));
    EXPECT_TRUE(lines[25].isEmpty());
    const QStringList privacy =
        legalDocumentText(LegalDocument::privacyPolicy, QStringLiteral("https://web.example")).split(QLatin1Char('\n'));
    ASSERT_EQ(privacy.size(), 29);
    EXPECT_EQ(privacy[11],
              s("• (선택) 본인인증 시 연령·성별 — 프로필 표시·연령 확인용. 실명·주민등록번호는 저장하지 않습니다."));
    EXPECT_EQ(privacy[27], s("이하 생략 (전문: https://web.example/privacy)"));
}

TEST_F(LegalConsentTest, EachConsentUnlocksOnlyOnceItsDocumentWasReadToItsEnd)
{
    LegalConsentScreen *consent = openConsent();
    ASSERT_NE(consent, nullptr);
    QScrollArea *terms = consent->document(0);
    ASSERT_GT(terms->verticalScrollBar()->maximum(), LegalConsentScreen::kReadSlackPx)
        << "the document must scroll here";
    EXPECT_FALSE(consent->termsRow()->isRowEnabled());
    EXPECT_FALSE(consent->privacyRow()->isRowEnabled());

    // A tap on a locked row does nothing.
    QTest::mouseClick(consent->termsRow()->row(), Qt::LeftButton);
    consent->termsRow()->checkBox()->click();
    EXPECT_FALSE(onboarding().state().consentTerms);

    // Just short of the slack: still locked; within 40 px of the end: read.
    terms->verticalScrollBar()->setValue(terms->verticalScrollBar()->maximum() - LegalConsentScreen::kReadSlackPx - 1);
    EXPECT_FALSE(consent->isRead(0));
    terms->verticalScrollBar()->setValue(terms->verticalScrollBar()->maximum() - LegalConsentScreen::kReadSlackPx);
    EXPECT_TRUE(consent->isRead(0));
    terms->verticalScrollBar()->setValue(0); // never unread again
    EXPECT_TRUE(consent->termsRow()->isRowEnabled());

    // The privacy policy stays locked until its own tab was opened and read.
    EXPECT_FALSE(consent->isRead(1));
    consent->privacyRow()->checkBox()->click();
    EXPECT_FALSE(onboarding().state().consentPrivacy);
    consent->tabs()->setCurrentIndex(1);
    spin(30);
    EXPECT_FALSE(consent->isRead(1));
    scrollToEnd(consent->document(1));
    EXPECT_TRUE(consent->privacyRow()->isRowEnabled());

    // The row flips on a tap anywhere; the box sets its own new value.
    QTest::mouseClick(consent->termsRow()->row(), Qt::LeftButton);
    EXPECT_TRUE(onboarding().state().consentTerms);
    EXPECT_FALSE(consent->continueButton()->isEnabled());
    consent->privacyRow()->checkBox()->click();
    EXPECT_TRUE(onboarding().state().consentPrivacy);
    EXPECT_TRUE(consent->continueButton()->isEnabled());

    // Marketing: any time, no effect on Continue.
    consent->marketingRow()->checkBox()->click();
    EXPECT_TRUE(onboarding().state().consentMarketing);
    EXPECT_TRUE(consent->continueButton()->isEnabled());

    consent->continueButton()->click();
    EXPECT_EQ(onboarding().state().step, OnboardingStep::passkeyCreate);
    EXPECT_EQ(location(), QStringLiteral("/onboarding/passkey"));
}

TEST_F(LegalConsentTest, ADocumentThatFitsCountsAsReadOnceItsTabWasShown)
{
    view->resize(1100, 4000); // room for both documents without scrolling
    LegalConsentScreen *consent = openConsent();
    ASSERT_NE(consent, nullptr);
    EXPECT_EQ(consent->document(0)->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(consent->isRead(0));
    EXPECT_FALSE(consent->isRead(1)); // its tab was never laid out
    consent->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(runUntil([&] { return consent->isRead(1); }));
}

TEST_F(LegalConsentTest, UnderFourteenNeedsTheGuardianAndNoClearsIt)
{
    LegalConsentScreen *consent = openConsent();
    ASSERT_NE(consent, nullptr);
    onboarding().setConsentTerms(true);
    onboarding().setConsentPrivacy(true);
    EXPECT_TRUE(consent->noButton()->isSelected());
    EXPECT_TRUE(consent->continueButton()->isEnabled());

    consent->yesButton()->button()->click();
    EXPECT_NE(consent->guardianPage(), 0u);
    ASSERT_TRUE(nav->closePage(consent->guardianPage())); // back without a confirmation
    EXPECT_TRUE(consent->yesButton()->isSelected());
    EXPECT_FALSE(consent->continueButton()->isEnabled());

    onboarding().setGuardianConsentGranted();
    EXPECT_TRUE(consent->continueButton()->isEnabled());
    consent->noButton()->button()->click();
    EXPECT_FALSE(onboarding().state().guardianConsentGranted);
    EXPECT_TRUE(consent->continueButton()->isEnabled());

    // A later "yes" leaves the consent cleared until it is granted again.
    consent->yesButton()->button()->click();
    nav->closePage(consent->guardianPage());
    EXPECT_FALSE(consent->continueButton()->isEnabled());
}

TEST_F(LegalConsentTest, EnglishTextsAndKeyboardPath)
{
    AppLocalizations::install(QStringLiteral("en"));
    LegalConsentScreen *consent = openConsent();
    ASSERT_NE(consent, nullptr);
    EXPECT_EQ(consent->continueButton()->text(), QStringLiteral("Continue"));
    EXPECT_EQ(consent->termsRow()->checkBox()->accessibleName(), QStringLiteral("I agree to the Terms of Service"));
    EXPECT_EQ(consent->tabs()->tabText(1), QStringLiteral("Privacy Policy"));
    // Every control can be reached by keyboard and is named.
    for (QWidget *w :
         {static_cast<QWidget *>(consent->termsRow()->checkBox()),
          static_cast<QWidget *>(consent->marketingRow()->checkBox()),
          static_cast<QWidget *>(consent->yesButton()->button()), static_cast<QWidget *>(consent->noButton()->button()),
          static_cast<QWidget *>(consent->continueButton()), static_cast<QWidget *>(consent->document(0))}) {
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
        EXPECT_FALSE(w->accessibleName().isEmpty());
    }
    AppLocalizations::install(QStringLiteral("ko"));
    ASSERT_TRUE(runUntil([&] { return consent->continueButton()->text() == s("계속하기"); }));
    EXPECT_EQ(consent->tabs()->tabText(1), s("개인정보 처리방침"));
}
