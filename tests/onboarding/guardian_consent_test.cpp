// The guardian's consent against the fake vendor: the vendor service itself on the
// driven clock, and the page the consent step pushes for a user under 14.
#include "onboarding/guardian_verification_service.h"
#include "onboarding/ui/guardian_consent_screen.h"
#include "onboarding/ui/legal_consent_screen.h"

#include "wizard_harness.h"

#include <QLabel>
#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

QCoro::Task<> verifyInto(std::shared_ptr<GuardianVerificationService> vendor, QString method,
                         std::shared_ptr<GuardianVerificationRun> run, std::shared_ptr<std::optional<bool>> out,
                         std::shared_ptr<QString> failure)
{
    try {
        const bool granted = co_await vendor->verify(method, run);
        *out = granted;
    } catch (...) {
        *failure = errorTypeName(std::current_exception());
        *out = false;
    }
}

class GuardianTest : public WizardTest {
protected:
    FakeGuardianVendor &vendor() { return service.state<FakeGuardianVendor>(); }
    std::shared_ptr<GuardianVerificationService> vendorService()
    {
        return guardianVerificationServiceProvider(*container);
    }

    int statusReads()
    {
        return service.countTo("GET", QStringLiteral("/guardian/v1/verifications/") + vendor().latest()->id);
    }

    // Moves the driven clock one poll further and waits until that poll reached the
    // vendor. The service arms its next pause only once the previous answer was read,
    // which on a loaded machine can come after an advance: advance again until a poll
    // goes out.
    void poll()
    {
        const int before = statusReads();
        for (int i = 0; i < 100 && statusReads() == before; ++i) {
            clock->advance(GuardianVerificationService::kPollIntervalMs);
            runUntil([&] { return statusReads() > before; }, 50);
        }
        EXPECT_GT(statusReads(), before) << "no poll went out";
    }

    // The consent step with the guardian page pushed by "네".
    GuardianConsentScreen *openGuardianPage()
    {
        onboarding().enterLegalConsent();
        open(QStringLiteral("/onboarding/consent"));
        auto *consent = screen<LegalConsentScreen>();
        EXPECT_NE(consent, nullptr);
        consent->yesButton()->button()->click();
        EXPECT_TRUE(onboarding().state().isMinor);
        return screen<GuardianConsentScreen>();
    }
};

} // namespace

TEST_F(GuardianTest, TheVendorDecidesAndOnlyItsConfirmationGrants)
{
    enum class Outcome { Confirm, Refuse, Expire };
    for (Outcome outcome : {Outcome::Confirm, Outcome::Refuse, Outcome::Expire}) {
        SCOPED_TRACE(int(outcome));
        auto run = std::make_shared<GuardianVerificationRun>();
        auto result = std::make_shared<std::optional<bool>>();
        auto failure = std::make_shared<QString>();
        const qsizetype openedBefore = launcher->opened.size();
        verifyInto(vendorService(), QStringLiteral("card"), run, result, failure);
        ASSERT_TRUE(runUntil([&] { return launcher->opened.size() > openedBefore || result->has_value(); }));
        FakeGuardianVerification *v = vendor().latest();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->method, QStringLiteral("card"));
        // The vendor's own page opens in the browser (a verification refused before
        // it opened fails this case, not the run).
        ASSERT_GT(launcher->opened.size(), openedBefore)
            << "ended: " << (result->has_value() ? **result : -1) << " " << failure->toStdString();
        EXPECT_EQ(launcher->opened.constLast(),
                  QUrl(service.tlsOrigin() + QStringLiteral("/guardian/v1/verify/") + v->id));
        poll();
        EXPECT_FALSE(result->has_value()); // still pending: it keeps polling
        outcome == Outcome::Confirm  ? vendor().confirm(v->id)
        : outcome == Outcome::Refuse ? vendor().refuse(v->id)
                                     : vendor().expire(v->id);
        poll();
        // The poll reached the vendor; its answer is read after the request is counted.
        ASSERT_TRUE(runUntil([&] { return result->has_value(); }));
        EXPECT_EQ(**result, outcome == Outcome::Confirm);
        EXPECT_TRUE(failure->isEmpty());
    }
}

TEST_F(GuardianTest, BadVendorAnswersNeverGrantAndTheIdIsOneEncodedSegment)
{
    // A page off the vendor's origin is never opened, and the verification is cancelled.
    vendor().startAnswer = [](const Json &normal) {
        Json j = normal;
        j["verify_url"] = "https://elsewhere.example/verify";
        return j;
    };
    auto result = std::make_shared<std::optional<bool>>();
    auto failure = std::make_shared<QString>();
    verifyInto(vendorService(), QStringLiteral("sms"), std::make_shared<GuardianVerificationRun>(), result, failure);
    ASSERT_TRUE(runUntil([&] { return result->has_value(); }));
    EXPECT_FALSE(**result);
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_EQ(vendor().latest()->status, QStringLiteral("cancelled"));

    // A start answer without an id, and an unknown status: format failures.
    vendor().startAnswer = [](const Json &) { return Json{{"verify_url", "x"}}; };
    result->reset();
    verifyInto(vendorService(), QStringLiteral("sms"), std::make_shared<GuardianVerificationRun>(), result, failure);
    ASSERT_TRUE(runUntil([&] { return result->has_value(); }));
    EXPECT_EQ(*failure, QStringLiteral("FormatError"));

    vendor().startAnswer.reset();
    vendor().statusAnswer = [](const Json &) { return Json{{"id", "x"}, {"status", "granted!"}}; };
    result->reset();
    failure->clear();
    verifyInto(vendorService(), QStringLiteral("sms"), std::make_shared<GuardianVerificationRun>(), result, failure);
    ASSERT_TRUE(runUntil([&] { return launcher->opened.size() == 1; }));
    poll();
    ASSERT_TRUE(runUntil([&] { return result->has_value(); }));
    EXPECT_FALSE(**result);
    EXPECT_EQ(*failure, QStringLiteral("FormatError"));

    // An id with a slash and a blank stays one segment of the path.
    vendor().statusAnswer.reset();
    vendor().startAnswer = [](const Json &normal) {
        Json j = normal;
        j["id"] = "../a b";
        return j;
    };
    service.clearRequests();
    auto run = std::make_shared<GuardianVerificationRun>();
    result->reset();
    verifyInto(vendorService(), QStringLiteral("sms"), run, result, failure);
    ASSERT_TRUE(runUntil([&] { return service.countTo("POST", QStringLiteral("/guardian/v1/verifications")) == 1; }));
    spin(50);
    run->cancel();
    ASSERT_TRUE(runUntil([&] { return result->has_value(); }));
    bool sawEncoded = false;
    for (const FakeRequest &r : service.requests())
        if (r.method == "DELETE")
            sawEncoded = r.rawPath == QStringLiteral("/guardian/v1/verifications/..%2Fa%20b");
    EXPECT_TRUE(sawEncoded);
}

TEST_F(GuardianTest, OutsideADevelopmentBuildThePlainHttpVendorIsNeverCalled)
{
    const auto verifyWith = [&](const QString &origin, bool requireHttps) {
        auto vendorService = std::make_shared<GuardianVerificationService>(origin, clock, launcher, requireHttps);
        auto result = std::make_shared<std::optional<bool>>();
        auto failure = std::make_shared<QString>();
        auto run = std::make_shared<GuardianVerificationRun>();
        service.clearRequests();
        verifyInto(vendorService, QStringLiteral("sms"), run, result, failure);
        EXPECT_TRUE(runUntil([&] { return result->has_value() || launcher->opened.size() == 1; }));
        // A verification under way is given up, so that nothing keeps polling.
        run->cancel();
        EXPECT_TRUE(runUntil([&] { return result->has_value(); }));
        return *failure;
    };
    // Refused before anything is sent: the method would cross in the clear.
    EXPECT_EQ(verifyWith(service.origin(), true), QStringLiteral("StateError"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/guardian/v1/verifications")), 0);
    EXPECT_TRUE(launcher->opened.isEmpty());
    // The same vendor over https is called; a development build may use the local fake over http.
    EXPECT_TRUE(verifyWith(service.tlsOrigin(), true).isEmpty());
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/guardian/v1/verifications")), 1);
    launcher->opened.clear();
    EXPECT_TRUE(verifyWith(service.origin(), false).isEmpty());
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/guardian/v1/verifications")), 1);
}

TEST_F(GuardianTest, TheConsentStepWaitsForTheGuardianAndTheConfirmationUnlocksContinue)
{
    GuardianConsentScreen *page = openGuardianPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(location(), QStringLiteral("/onboarding/consent")); // a page without a route
    onboarding().setConsentTerms(true);
    onboarding().setConsentPrivacy(true);

    QTest::mouseClick(page->cardTile(), Qt::LeftButton);
    EXPECT_EQ(page->method(), QStringLiteral("card"));
    page->verifyButton()->click();
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(page->verifyButton()->isEnabled());
    EXPECT_FALSE(page->cancelButton()->isEnabled());
    EXPECT_TRUE(page->closeButton()->isEnabled()); // the way out stays open
    ASSERT_TRUE(runUntil([&] { return vendor().latest() != nullptr && !launcher->opened.isEmpty(); }));
    EXPECT_EQ(vendor().latest()->method, QStringLiteral("card"));

    vendor().confirm(vendor().latest()->id);
    QPointer<GuardianConsentScreen> guard(page);
    clock->advance(GuardianVerificationService::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return guard.isNull(); }));
    EXPECT_TRUE(onboarding().state().guardianConsentGranted);
    auto *consent = screen<LegalConsentScreen>();
    ASSERT_NE(consent, nullptr);
    EXPECT_TRUE(consent->yesButton()->isSelected());
    EXPECT_TRUE(consent->continueButton()->isEnabled());

    // Every "네" opens the page again; "가입 취소" makes the user not a minor.
    consent->yesButton()->button()->click();
    page = screen<GuardianConsentScreen>();
    ASSERT_NE(page, nullptr);
    page->cancelButton()->click();
    ASSERT_NE(screen<LegalConsentScreen>(), nullptr);
    EXPECT_FALSE(onboarding().state().isMinor);
    EXPECT_FALSE(onboarding().state().guardianConsentGranted);
    EXPECT_TRUE(consent->noButton()->isSelected());
    EXPECT_TRUE(consent->continueButton()->isEnabled());
}

TEST_F(GuardianTest, ARefusalKeepsThePageWithOneLineAndClosingWhileBusyCancels)
{
    GuardianConsentScreen *page = openGuardianPage();
    ASSERT_NE(page, nullptr);
    onboarding().setConsentTerms(true);
    onboarding().setConsentPrivacy(true);
    page->verifyButton()->click();
    ASSERT_TRUE(runUntil([&] { return !launcher->opened.isEmpty(); }));
    vendor().refuse(vendor().latest()->id);
    clock->advance(GuardianVerificationService::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return !page->isBusy(); }));
    EXPECT_EQ(screen<GuardianConsentScreen>(), page);
    EXPECT_TRUE(page->failureLabel()->isVisible());
    EXPECT_EQ(page->failureLabel()->text(), GuardianConsentScreen::kNotConfirmed);
    EXPECT_FALSE(onboarding().state().guardianConsentGranted);
    EXPECT_TRUE(page->verifyButton()->isEnabled());

    // A second try, closed while the vendor still waits: cancelled at the vendor.
    page->verifyButton()->click();
    EXPECT_FALSE(page->failureLabel()->isVisible());
    ASSERT_TRUE(runUntil([&] { return vendor().order.size() == 2 && launcher->opened.size() == 2; }));
    const QString second = vendor().latest()->id;
    page->closeButton()->click();
    ASSERT_NE(screen<LegalConsentScreen>(), nullptr);
    EXPECT_FALSE(onboarding().state().isMinor);
    clock->advance(GuardianVerificationService::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return vendor().verifications[second].status == QStringLiteral("cancelled"); }));
    // A confirmation that arrives after the cancellation grants nothing.
    vendor().verifications[second].status = QStringLiteral("pending");
    vendor().confirm(second);
    clock->advance(3 * GuardianVerificationService::kPollIntervalMs);
    spin(50);
    EXPECT_FALSE(onboarding().state().guardianConsentGranted);
    EXPECT_FALSE(onboarding().state().isMinor);
}
