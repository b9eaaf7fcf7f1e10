// The family dashboard, its quiet cards, the pact wizard and the acceptance
// ceremony offscreen, between accounts of the fake service.
#include "care/care_api_service.h"
#include "care/care_format.h"
#include "care/care_module.h"
#include "care/care_texts.h"
#include "care/pacts_api_service.h"
#include "care/ui/care_events_screen.h"
#include "care/ui/care_quiet_cards.h"
#include "care/ui/care_widgets.h"
#include "care/ui/family_dashboard_screen.h"
#include "care/ui/pact_accept_ceremony.h"
#include "care/ui/pact_creation_screen.h"
#include "care/ui/share_request_sheet.h"
#include "care/ui/share_respond_screen.h"
#include "commerce/commerce_api_service.h"
#include "commerce/ui/gift_flow_sheet.h"
#include "foundation/api_exception.h"
#include "foundation/clock.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_paginated_footer.h"
#include "ui/widgets/velto_toast.h"
#include "fake_care.h"
#include "fake_commerce.h"
#include "fake_contacts.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "../crypto/native_lib_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>

using namespace velto;
using namespace velto::test;
namespace ct = care_text;

namespace {

// Every label under `root`, in creation order.
QStringList familyTexts(const QWidget *root)
{
    // Collects the text of each non-empty QLabel anywhere below `root`. Tests check membership
    // with contains() or relative order with indexOf(), so empty labels are left out and cannot
    // shift those positions.
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// Fixture with two registered accounts, Alice and Bob, on one fake service. Only Alice's container
// gets the ManualClock, so only her time-driven steps, such as the wizard's seal wait, move when a
// test calls advance(); Bob runs on the default clock. The fixture shows one screen at a time
// inside `window`.
class FamilyScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        // Every test starts with animations off, so state settles at once. The motion test and the
        // ceremony test switch animations on themselves, and TearDown switches them back off.
        setAnimationsDisabled(true);
        // A fatal assertion in SetUp makes gtest skip the test body, so no test runs against a
        // service that failed to start.
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        clock = std::make_shared<ManualClock>();
        // The designated initializer passes the shared clock into Alice's container. The fixture
        // keeps its own pointer to the same clock so tests can advance it.
        alice = makeTestContainer(service, {.clock = clock});
        aliceLogin = registerNewAccount(*alice);
        bob = makeTestContainer(service);
        bobLogin = registerNewAccount(*bob);
        // The registry is filled once per test. openRoute and showCurrent build every screen from
        // it, by the route match of the navigator's current page.
        registerCareScreens(registry);
        window.resize(420, 900);
        window.show();
    }
    void TearDown() override
    {
        // `shown` is a QPointer, so if the screen is already gone, it reads null and the delete
        // does nothing. A test that deletes it itself and resets it to nullptr is covered the same
        // way.
        delete shown;
        setAnimationsDisabled(false);
    }
    // The screen of `location` for `c`, pushed on `nav`, over the window.
    template <class T>
    T *openRoute(AppContainer &c, NavigatorModel &nav, const QString &location)
    {
        // The first route on a fresh navigator starts it as the root page, and later routes are
        // pushed on top. That is why the wizard's finishing button and back arrow return to
        // "/profile/family" when that route was started first.
        if (nav.currentPage())
            nav.push(location);
        else
            nav.start(location);
        // The navigator only changes location, so the screen for the new page is built and shown
        // separately.
        return showCurrent<T>(c, nav);
    }
    // The screen of `nav`'s current page for `c`, in place of the one shown.
    template <class T>
    T *showCurrent(AppContainer &c, NavigatorModel &nav)
    {
        // Removes the previous screen so only one screen lives in the window. A test that reopens
        // a route therefore gets a freshly built screen.
        delete shown;
        auto *screen = qobject_cast<T *>(registry.create(c, nav, nav.currentPage()->match));
        EXPECT_NE(screen, nullptr);
        // The screen is a plain child of `window` and not in a layout, so it is sized to the
        // window by hand. Being a child, it is also destroyed with the window.
        screen->setParent(&window);
        screen->resize(window.size());
        screen->show();
        shown = screen;
        return screen;
    }
    // Alice proposes a pact to Bob directly through the API service and gets back its id. The pact
    // stays pending until Bob accepts it.
    QString pactBetween() { return runTask(pactsApiServiceProvider(*alice)->createPact({bobLogin.accountId})).pactId; }
    // Gives an empty string when no toast is showing, so tests can wait for a specific text or
    // check that none appeared.
    QString toastText() { return VeltoToast::current(&window) ? VeltoToast::current(&window)->text() : QString(); }
    // A picture for review beside the test executable (under build/), once the
    // page's entrance has settled.
    void picture(const char *name, QWidget *of = nullptr)
    {
        // A real-time wait lets entrance animations finish before the grab. The image is saved
        // beside the test executable under the given file name, and a failed save is reported with
        // its path.
        QTest::qWait(150);
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        EXPECT_TRUE((of ? of : &window)->grab().save(path)) << path.toStdString();
    }

    // Members are destroyed in reverse order of declaration, so both containers go before the
    // service they talk to. `shown`, which does not own its screen, goes first and `window` after
    // it.
    FakeService service;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<AppContainer> alice;
    AuthSession aliceLogin;
    std::unique_ptr<AppContainer> bob;
    AuthSession bobLogin;
    ScreenRegistry registry;
    QWidget window;
    QPointer<QWidget> shown;
};

} // namespace

// For a 120-wide ring, the radius stays 48 and both centres stay at y 60 whatever the interlock
// is. The halves' distance from the middle, x 60, drops from 43.2 at 0 to 21.6 at 0.5 and to 0 at
// 1, where they meet. The dot is 0 at or below 0, 7 at 1, and held at 7 beyond 1. At 0.7 it is
// already above 7.
TEST(PactCeremonyGeometry, HalvesMeetAndTheDotOvershoots)
{
    const struct {
        qreal interlock;
        qreal leftX;
        qreal rightX;
    } cases[] = {{0, 60 - 43.2, 60 + 43.2}, {0.5, 60 - 21.6, 60 + 21.6}, {1, 60, 60}};
    for (const auto &c : cases) {
        const InterlockGeometry g = interlockGeometry(120, c.interlock);
        EXPECT_DOUBLE_EQ(g.radius, 48);
        EXPECT_NEAR(g.leftCentre.x(), c.leftX, 1e-9) << c.interlock;
        EXPECT_NEAR(g.rightCentre.x(), c.rightX, 1e-9) << c.interlock;
        EXPECT_DOUBLE_EQ(g.leftCentre.y(), 60);
    }
    EXPECT_EQ(interlockDotRadius(0), 0);
    EXPECT_EQ(interlockDotRadius(-1), 0);
    EXPECT_NEAR(interlockDotRadius(1), 7, 1e-9);
    EXPECT_NEAR(interlockDotRadius(3), 7, 1e-9); // clamped
    EXPECT_GT(interlockDotRadius(0.7), 7);       // the ease-out-back swell

    // The seal: scale and opacity over the whole run, the halo in its second half.
    const struct {
        qreal t;
        PactSealFrame frame;
    } seals[] = {{0, {0.7, 0, 1, 0}}, {0.5, {-1, -1, 1, 0}}, {0.75, {-1, -1, -1, 1}}, {1, {1, 1, 1.4, 1}}};
    for (const auto &s : seals) {
        const PactSealFrame f = pactSealFrame(s.t);
        // Skips any wanted value below zero, which is how the table above marks "don't care".
        const auto check = [&](qreal want, qreal got) {
            if (want >= 0)
                EXPECT_NEAR(got, want, 1e-6) << s.t;
        };
        check(s.frame.sealScale, f.sealScale);
        check(s.frame.sealOpacity, f.sealOpacity);
        check(s.frame.haloScale, f.haloScale);
        check(s.frame.haloOpacity, f.haloOpacity);
    }
}

// Picks its word in this order: a string "detail" from the body; otherwise the exception's own
// message, when detail is not a string (7) or the body is not JSON; otherwise, when body and
// message are both empty, the fixed network-error text.
TEST(CareServiceWord, DetailThenTransportMessageThenNetworkError)
{
    const struct {
        QByteArray body;
        QString message;
        QString want;
    } cases[] = {
        {R"({"detail":"pact_not_active"})", QStringLiteral("HTTP 409"), QStringLiteral("pact_not_active")},
        {R"({"detail":7})", QStringLiteral("HTTP 409"), QStringLiteral("HTTP 409")},
        {"not json", QStringLiteral("refused"), QStringLiteral("refused")},
        {{}, {}, ct::kNetworkError},
    };
    for (const auto &c : cases)
        EXPECT_EQ(careServiceWord(ApiException(ApiException::Kind::BadResponse, 409, c.body, c.message)), c.want)
            << c.body.constData();
}

// Only id, title, price and image ids are kept. The price 32000.9 becomes 32000, a null title
// becomes empty, a null price becomes 0, and missing images become an empty list. The other fields
// are only type-checked: a missing or non-string id, a non-string image id, a string price, or a
// wrongly typed allow_offer or status each throw FormatError. A null created_at passes.
TEST(ListingRecord, ReadsItsFourFieldsAndChecksTheRest)
{
    const Listing full = Listing::fromJson(parseJson(
        R"({"id":"l1","title":"꽃다발","price_krw":32000.9,"image_media_ids":["m1","m2"],"status":"draft",
            "allow_offer":true,"quantity":2,"created_at":null})"));
    EXPECT_EQ(full, (Listing{"l1", QString::fromUtf8("꽃다발"), 32000, {"m1", "m2"}}));
    EXPECT_EQ(Listing::fromJson(parseJson(R"({"id":"l2","title":null,"price_krw":null})")), (Listing{"l2", "", 0, {}}));
    for (const char *bad :
         {R"({"title":"x"})", R"({"id":5})", R"({"id":"l","image_media_ids":[1]})", R"({"id":"l","price_krw":"100"})",
          R"({"id":"l","allow_offer":"yes"})", R"({"id":"l","status":3})"})
        EXPECT_THROW(Listing::fromJson(parseJson(bad)), FormatError) << bad;
}

TEST_F(FamilyScreensTest, WizardWalksItsStepsAndSendsNoEarlierThanTheSeal)
{
    // Bob has no user name: his short id names him; a blocked contact never shows.
    auto carolSide = makeTestContainer(service);
    const AuthSession carol = registerNewAccount(*carolSide);
    service.state<FakeContacts>().connect(aliceLogin.accountId, bobLogin.accountId);
    service.state<FakeContacts>().connect(aliceLogin.accountId, carol.accountId);
    service.state<FakeContacts>().contact(aliceLogin.accountId, carol.accountId)->blocked = true;
    const QString bobLabel = bobLogin.accountId.left(8);

    NavigatorModel nav;
    nav.start(QStringLiteral("/profile/family"));
    auto *wizard = openRoute<PactCreationScreen>(*alice, nav, QStringLiteral("/profile/pact"));
    EXPECT_EQ(wizard->appBar()->titleLabel()->text(), ct::kStepPartner);
    ASSERT_TRUE(runUntil([&] { return wizard->cards().size() == 1; }));
    EXPECT_EQ(wizard->cards().first()->accessibleName(), bobLabel);
    EXPECT_FALSE(wizard->primaryButton()->isEnabled());
    EXPECT_EQ(wizard->primaryButton()->text(), ct::kChooseContact);
    // Return on a focused card checks it, the same as a click. The button then names the partner
    // and becomes enabled.
    QTest::keyClick(wizard->cards().first(), Qt::Key_Return);
    EXPECT_TRUE(wizard->cards().first()->isChecked());
    EXPECT_EQ(wizard->primaryButton()->text(), bobLabel + ct::kPactWithSuffix);
    wizard->primaryButton()->click();

    // Rules: the two defaults chosen; none chosen disables the button.
    ASSERT_EQ(wizard->step(), PactCreationScreen::Step::SelectRules);
    EXPECT_TRUE(familyTexts(wizard).contains(bobLabel + ct::kRulesHeadingSuffix));
    ASSERT_EQ(wizard->cards().size(), 4);
    // The first two rule cards start checked. Clicking each once unchecks both, leaving a count of
    // 0 and a disabled button.
    EXPECT_EQ(wizard->chosenRules(), (QStringList{"velto_calls_only", "money_requires_video"}));
    wizard->cards().at(0)->click();
    wizard->cards().at(1)->click();
    EXPECT_FALSE(wizard->primaryButton()->isEnabled());
    EXPECT_EQ(wizard->primaryButton()->text(), QStringLiteral("0") + ct::kRulesButtonSuffix);
    // Back keeps the partner and the rules.
    wizard->back();
    ASSERT_EQ(wizard->step(), PactCreationScreen::Step::SelectPartner);
    ASSERT_TRUE(runUntil([&] { return wizard->cards().size() == 1; }));
    EXPECT_TRUE(wizard->cards().first()->isChecked());
    wizard->primaryButton()->click();
    wizard->cards().at(3)->click();
    wizard->cards().at(2)->click();
    EXPECT_EQ(wizard->chosenRules(), (QStringList{"sos_enabled", "dnd_breakthrough"}));
    wizard->primaryButton()->click();

    // The ceremony: nothing leaves before 1200 ms on the clock.
    ASSERT_EQ(wizard->step(), PactCreationScreen::Step::Ceremony);
    EXPECT_TRUE(familyTexts(wizard).contains(ct::ceremonyHeading(bobLabel, 2)));
    // Starting the seal replaces the primary button with nothing, so it cannot be pressed twice.
    // It also shows the progress bar and the sending text.
    wizard->primaryButton()->click();
    EXPECT_TRUE(wizard->sealView()->isSealing());
    EXPECT_TRUE(wizard->progressBar()->isVisible());
    EXPECT_EQ(wizard->primaryButton(), nullptr);
    EXPECT_TRUE(familyTexts(wizard).contains(ct::kSending));
    // Lets the seal start waiting on the manual clock. Real time, like the 50 ms qWait, never
    // moves that clock, so the post waits until the clock is advanced.
    QCoreApplication::processEvents();
    clock->advance(1199);
    QTest::qWait(50);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/pacts")), 0);
    // The clock now reaches 1200 ms, one more than the 1199 advanced before, and only then does
    // the pact post go out.
    clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return wizard->step() == PactCreationScreen::Step::Pending; }));
    const FakePact pact = service.state<FakeCare>().pacts.last();
    // The pact body is compared byte for byte as dumped, so its key order and every value must
    // match exactly, including the two rules chosen as booleans.
    EXPECT_EQ(dumpJson(pact.body), QByteArray(R"({"partner_account_id":")") + bobLogin.accountId.toUtf8() +
                                       R"(","pact_type":"family_safety","allow_dnd_breakthrough":true,)"
                                       R"("read_receipts_mode":"transparent","sos_enabled":true})");
    // The sent step lists the rules in catalogue order, and "완료" closes the screen.
    const QStringList sent = familyTexts(wizard);
    EXPECT_TRUE(sent.contains(ct::chosenRulesHeading(2)));
    EXPECT_LT(sent.indexOf(QStringLiteral("✓ ") + ct::kRuleDndTitle),
              sent.indexOf(QStringLiteral("✓ ") + ct::kRuleSosTitle));
    // The pact id is shown as its first eight characters followed by an ellipsis.
    EXPECT_TRUE(sent.contains(ct::kPactIdPrefix + pact.pactId.left(8) + ct::kEllipsis));
    picture("pact_wizard_sent.png");
    // The finishing button pops the wizard, which was pushed over "/profile/family", so that route
    // becomes current again.
    wizard->primaryButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/profile/family"));
}

TEST_F(FamilyScreensTest, WizardStepsSlideInAndCardTintsChangeGraduallyUnlessMotionIsReduced)
{
    service.state<FakeContacts>().connect(aliceLogin.accountId, bobLogin.accountId);
    // Each pass runs against a fresh navigator and wizard, reduced motion first. At the end of
    // each pass the screen is deleted and `shown` is reset, so the next pass builds anew.
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced);
        setAnimationsDisabled(reduced);
        NavigatorModel nav;
        nav.start(QStringLiteral("/profile/family"));
        auto *wizard = openRoute<PactCreationScreen>(*alice, nav, QStringLiteral("/profile/pact"));
        ASSERT_TRUE(runUntil([&] { return wizard->cards().size() == 1; }));

        // Choosing and unchoosing a card: at once, or through in-between tints to the
        // end, the check mark's fill turning with the card rather than in one frame.
        const auto checkFill = [](PactChoiceCard *card) {
            // Samples the pixel 36 px left of the card's right edge at half height. The test reads
            // this point as the check mark's fill.
            return card->grab().toImage().pixelColor(card->width() - 36, card->height() / 2);
        };
        const auto expectTintTo = [&](PactChoiceCard *card, qreal end) {
            // With reduced motion the tint jumps straight to its end value. The sampled fill
            // equals the accent colour exactly when the end is 1.
            if (reduced) {
                EXPECT_EQ(card->tint(), end);
                EXPECT_EQ(checkFill(card) == veltoColors().accent, end == 1);
                return;
            }
            // With motion the tint has not arrived right after the click. Polling records whether
            // any value strictly between 0 and 1 was seen, and grabs one fill while the tint is
            // between 0.2 and 0.8. That fill must differ from the accent, which shows the mark
            // changes colour along with the tint.
            EXPECT_NE(card->tint(), end);
            bool between = false;
            std::optional<QColor> midway;
            EXPECT_TRUE(runUntil(
                [&] {
                    between = between || (card->tint() > 0 && card->tint() < 1);
                    if (!midway && card->tint() > 0.2 && card->tint() < 0.8)
                        midway = checkFill(card);
                    return card->tint() == end;
                },
                1000));
            EXPECT_TRUE(between);
            ASSERT_TRUE(midway);
            EXPECT_NE(*midway, veltoColors().accent);
            EXPECT_EQ(checkFill(card) == veltoColors().accent, end == 1);
        };
        wizard->cards().first()->click();
        expectTintTo(wizard->cards().first(), 1);

        // The next step comes in from 5% of the width to the right as it fades in,
        // while the step left fades out over it.
        wizard->primaryButton()->click();
        ASSERT_EQ(wizard->step(), PactCreationScreen::Step::SelectRules);
        // Reduced motion shows the new step at full opacity and no shift, with the leaving step
        // already gone.
        if (reduced) {
            EXPECT_EQ(wizard->stepOpacity(), 1);
            EXPECT_EQ(wizard->stepShift(), 0);
            EXPECT_EQ(wizard->leavingStepOpacity(), 0);
        } else {
            // Just after the change, the incoming step is under half opacity and the outgoing one
            // over half. The shift is 5% of the width: a 420 px wizard gives 21 px, within half a
            // pixel.
            EXPECT_LT(wizard->stepOpacity(), 0.5);
            EXPECT_GT(wizard->leavingStepOpacity(), 0.5);
            EXPECT_NEAR(wizard->stepShift(), 0.05 * wizard->width(), 0.5);
            // Halfway through the change, the shift and the leaving opacity must both sit strictly
            // between their start and end values. After that they settle at 0 shift, full opacity
            // and no leaving step.
            QTest::qWait(PactCreationScreen::kStepChangeMs / 2);
            EXPECT_GT(wizard->stepShift(), 0);
            EXPECT_LT(wizard->stepShift(), 0.05 * wizard->width());
            EXPECT_GT(wizard->leavingStepOpacity(), 0);
            EXPECT_LT(wizard->leavingStepOpacity(), 1);
            EXPECT_TRUE(runUntil(
                [&] {
                    return wizard->stepShift() == 0 && wizard->stepOpacity() == 1 && wizard->leavingStepOpacity() == 0;
                },
                1000));
        }
        // The default rules arrive chosen; they do not tint in.
        PactChoiceCard *rule = wizard->cards().first();
        // The default rules are created already at tint 1 rather than animating in. Unchoosing one
        // then animates down to 0.
        EXPECT_EQ(rule->tint(), 1);
        rule->click();
        expectTintTo(rule, 0);
        delete shown;
        shown = nullptr;
    }
}

TEST_F(FamilyScreensTest, WizardShowsTheServiceWordAndStartsAFreshCeremonyAfterBack)
{
    service.state<FakeContacts>().connect(aliceLogin.accountId, bobLogin.accountId);
    NavigatorModel nav;
    nav.start(QStringLiteral("/profile/family"));
    auto *wizard = openRoute<PactCreationScreen>(*alice, nav, QStringLiteral("/profile/pact"));
    ASSERT_TRUE(runUntil([&] { return wizard->cards().size() == 1; }));
    wizard->cards().first()->click();
    wizard->primaryButton()->click();
    wizard->primaryButton()->click();
    ASSERT_EQ(wizard->step(), PactCreationScreen::Step::Ceremony);

    const struct {
        int status;
        QByteArray body;
        QString line;
    } cases[] = {
        {409, R"({"detail":"pact_exists"})", ct::kErrorPrefix + QStringLiteral("pact_exists")},
        // An answer that does not read is no transport failure: the fixed line.
        {201, R"({"pact_id":1})", ct::kErrorPrefix + ct::kSealFailed},
    };
    for (const auto &c : cases) {
        service.failNext("POST", QStringLiteral("/v1/pacts"), c.status, c.body);
        wizard->primaryButton()->click();
        // Advancing by the seal's full duration releases the post that the failNext above
        // intercepts.
        clock->advance(PactSealView::kSealMs);
        ASSERT_TRUE(runUntil([&] { return !wizard->inProgress(); })) << c.status;
        EXPECT_EQ(wizard->errorLabel()->text(), c.line);
        EXPECT_FALSE(wizard->progressBar()->isVisible());
        // After a failure the ceremony offers no primary button. The only way to try again is back
        // and forward, which the following lines take.
        EXPECT_EQ(wizard->primaryButton(), nullptr); // no second attempt from here
        EXPECT_EQ(wizard->step(), PactCreationScreen::Step::Ceremony);
        picture("pact_seal_failed.png");
        // Back, then forward: a fresh ceremony with its button and no error line.
        wizard->back();
        EXPECT_FALSE(wizard->errorText().has_value());
        wizard->primaryButton()->click();
        ASSERT_EQ(wizard->step(), PactCreationScreen::Step::Ceremony);
        ASSERT_NE(wizard->primaryButton(), nullptr);
        EXPECT_FALSE(wizard->sealView()->isSealing());
        EXPECT_TRUE(wizard->errorLabel()->isHidden());
    }
    EXPECT_TRUE(service.state<FakeCare>().pacts.isEmpty());
    // Leaving during the seal's wait sends nothing.
    wizard->primaryButton()->click();
    wizard->back();
    clock->advance(PactSealView::kSealMs);
    QTest::qWait(50);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/pacts")), 2);
    // The partner step's back arrow leaves the screen.
    wizard->back();
    wizard->back();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/profile/family"));
}

TEST_F(FamilyScreensTest, WizardContactAreaFailsEmptiesAndRetries)
{
    // The first contacts request fails with 500, so the partner area shows the unavailable text
    // and a visible retry button.
    service.failNext("GET", QStringLiteral("/v1/contacts"), 500);
    NavigatorModel nav;
    auto *wizard = openRoute<PactCreationScreen>(*alice, nav, QStringLiteral("/profile/pact"));
    QPushButton *retry = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (QPushButton *b : wizard->findChildren<QPushButton *>())
            if (b->text() == ct::kRetry && b->isVisible())
                retry = b;
        return retry != nullptr;
    }));
    EXPECT_TRUE(familyTexts(wizard).contains(ct::kContactsUnavailable));
    // The retry succeeds. Alice has no contacts, so the area shows the no-contacts text and the
    // primary button stays disabled.
    retry->click();
    ASSERT_TRUE(runUntil([&] { return familyTexts(wizard).contains(ct::kNoContacts); }));
    EXPECT_FALSE(wizard->primaryButton()->isEnabled());
}

TEST_F(FamilyScreensTest, CeremonyWaitsForTheRingAndTheAcceptance)
{
    // Reduced motion: the ring closes at once and the dot is full as soon as it succeeds.
    {
        // The acceptance is parented to the window, which keeps it alive while the coroutine holds
        // only a QPointer to it. The detached coroutine writes the ceremony's result through a
        // pointer into this block's local, and each block waits for that result before ending.
        auto *acceptance = new PactAcceptance(&window);
        std::optional<bool> result;
        detach([](QPointer<PactAcceptance> a, QWidget *w, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await showPactAcceptCeremony(w, a, QStringLiteral("bob12345"));
        }(acceptance, &window, &result));
        auto *ceremony = PactAcceptCeremony::current(&window);
        ASSERT_NE(ceremony, nullptr);
        // Animations are still off from SetUp, so the ceremony opens with the halves already
        // closed.
        EXPECT_TRUE(ceremony->reducedMotion());
        EXPECT_EQ(ceremony->interlock(), 1);
        EXPECT_EQ(ceremony->accessibleName(), ct::kCeremonyRunning);
        // Escape does nothing while the acceptance runs.
        QTest::keyClick(ceremony, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(result.has_value());
        EXPECT_FALSE(ceremony->confirmButton()->isEnabled());
        // Success fills the dot and fades the text in. The spoken name changes to the joined line
        // with the partner's label.
        acceptance->finish(true);
        ASSERT_TRUE(runUntil([&] { return ceremony->isDone(); }));
        EXPECT_EQ(ceremony->dot(), 1);
        EXPECT_EQ(ceremony->textOpacity(), 1);
        EXPECT_EQ(ceremony->accessibleName(), ct::joined(QStringLiteral("bob12345")));
        EXPECT_TRUE(ceremony->confirmButton()->isEnabled());
        picture("pact_accept_done.png", ceremony);
        // Escape after success answers the success.
        QTest::keyClick(ceremony, Qt::Key_Escape);
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(*result);
    }
    // With motion: a failure within 100 ms still lets the halves close for 900 ms.
    setAnimationsDisabled(false);
    {
        auto *acceptance = new PactAcceptance(&window);
        std::optional<bool> result;
        QElapsedTimer elapsed;
        elapsed.start();
        detach([](QPointer<PactAcceptance> a, QWidget *w, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await showPactAcceptCeremony(w, a, QStringLiteral("bob12345"));
        }(acceptance, &window, &result));
        auto *ceremony = PactAcceptCeremony::current(&window);
        ASSERT_NE(ceremony, nullptr);
        EXPECT_LT(ceremony->interlock(), 1);
        QTest::qWait(50);
        // The failure comes about 50 ms in, yet the result must not arrive before the full
        // interlock time has passed since the ceremony opened.
        acceptance->finish(false);
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 5000));
        EXPECT_GE(elapsed.elapsed(), PactAcceptCeremony::kInterlockMs);
        EXPECT_FALSE(*result);
    }
    // A slow acceptance leaves the closed ring without its text until it completes.
    {
        auto *acceptance = new PactAcceptance(&window);
        std::optional<bool> result;
        detach([](QPointer<PactAcceptance> a, QWidget *w, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await showPactAcceptCeremony(w, a, QStringLiteral("bob12345"));
        }(acceptance, &window, &result));
        auto *ceremony = PactAcceptCeremony::current(&window);
        // The ring finishes closing before the acceptance does. For the following 100 ms the
        // ceremony is not done and its text stays at zero opacity.
        ASSERT_TRUE(runUntil([&] { return ceremony->interlock() == 1; }, 5000));
        QTest::qWait(100);
        EXPECT_FALSE(ceremony->isDone());
        EXPECT_EQ(ceremony->textOpacity(), 0);
        acceptance->finish(true);
        ASSERT_TRUE(runUntil([&] { return ceremony->dot() == 1 && ceremony->textOpacity() == 1; }, 5000));
        ceremony->confirmButton()->click();
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(*result);
    }
}

TEST_F(FamilyScreensTest, DashboardSplitsActiveAndWaitingPactsAndAcceptsThroughTheCeremony)
{
    // Alice proposes twice to Bob; Bob accepts one beforehand through the service.
    const QString first = pactBetween();
    const QString second = pactBetween();
    // Bob accepts the first pact through the service before any screen opens, so Alice sees one
    // active pact and one still pending.
    runTask(pactsApiServiceProvider(*bob)->acceptPact(first));
    NavigatorModel nav;
    auto *dash = openRoute<FamilyDashboardScreen>(*alice, nav, QStringLiteral("/profile/family"));
    ASSERT_TRUE(runUntil([&] { return dash->pactView() == FamilyDashboardScreen::PactView::Pacts; }));
    ASSERT_EQ(dash->rows().size(), 2);
    EXPECT_TRUE(dash->rows().at(0)->pact().isActive());
    EXPECT_EQ(dash->rows().at(0)->subtitleLabel()->text(), ct::kActiveSubtitle);
    EXPECT_EQ(dash->rows().at(0)->badge()->accessibleName(), ct::kBadgeActiveSpoken);
    EXPECT_EQ(dash->rows().at(1)->subtitleLabel()->text(), ct::kAwaitingPartner);
    // Alice proposed the pending pact, so her row waits for Bob and has no accept button.
    EXPECT_EQ(dash->rows().at(1)->acceptButton(), nullptr); // waits for Bob, not for Alice
    ASSERT_NE(dash->sosSection(), nullptr);
    // The active row, the SOS section, the caption, then the waiting row.
    const QStringList texts = familyTexts(dash->pactSection());
    EXPECT_LT(texts.indexOf(ct::kSosNote), texts.indexOf(ct::kWaitingCaption));
    EXPECT_FALSE(texts.contains(ct::kSosDisabled));

    // Bob's side: only the waiting pact, with its accept actions and the SOS note.
    NavigatorModel bobNav;
    auto *bobDash = openRoute<FamilyDashboardScreen>(*bob, bobNav, QStringLiteral("/profile/family"));
    ASSERT_TRUE(runUntil([&] { return bobDash->pactView() == FamilyDashboardScreen::PactView::Pacts; }));
    ASSERT_EQ(bobDash->rows().size(), 2);
    PactRow *waiting = bobDash->rows().at(1);
    // On Bob's side the same pending pact is one proposed to him. Its accept button's spoken name
    // uses Alice's eight-character label.
    EXPECT_EQ(waiting->subtitleLabel()->text(), ct::kProposedToMe);
    ASSERT_NE(waiting->acceptButton(), nullptr);
    EXPECT_EQ(waiting->acceptButton()->accessibleName(), aliceLogin.accountId.left(8) + ct::kAcceptPactSpokenSuffix);

    // "취소" in the reject dialog calls nothing.
    waiting->rejectButton()->click();
    VeltoAlertDialog *dialog = VeltoAlertDialog::current(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), ct::kRejectTitle);
    // Cancelling the reject dialog must send no DELETE, as the count after a short wait shows.
    dialog->cancelButton()->click();
    QTest::qWait(20);
    EXPECT_EQ(service.countTo("DELETE", QStringLiteral("/v1/pacts/:id")), 0);

    // Accepting: the ceremony opens; presses while busy are ignored; the list comes back active.
    waiting->acceptButton()->click();
    EXPECT_TRUE(waiting->isBusy());
    // A second accept while the row is busy is ignored. The accept count of 2 is Bob's earlier
    // acceptance of the first pact plus this single one.
    waiting->accept();
    PactAcceptCeremony *ceremony = nullptr;
    ASSERT_TRUE(runUntil([&] { return (ceremony = PactAcceptCeremony::current(&window)) && ceremony->isDone(); }));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/pacts/:id/accept")), 2); // the first before the screen
    // Once the ceremony is done the list reloads. After confirming, the ceremony closes and the
    // second row is active, with no toast shown.
    ASSERT_TRUE(runUntil([&] { return bobDash->pactView() == FamilyDashboardScreen::PactView::Pacts; }));
    ceremony->confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return PactAcceptCeremony::current(&window) == nullptr; }));
    EXPECT_EQ(bobDash->rows().size(), 2);
    EXPECT_TRUE(bobDash->rows().at(1)->pact().isActive());
    EXPECT_TRUE(toastText().isEmpty());
    Q_UNUSED(second);
}

TEST_F(FamilyScreensTest, DashboardRejectsAndReportsFailedAcceptsAndRejects)
{
    const QString pactId = pactBetween();
    NavigatorModel nav;
    auto *dash = openRoute<FamilyDashboardScreen>(*bob, nav, QStringLiteral("/profile/family"));
    // Bob has only the one pending pact. With nothing active there is no SOS section, only the
    // disabled text.
    ASSERT_TRUE(runUntil([&] { return dash->rows().size() == 1; }));
    EXPECT_TRUE(familyTexts(dash->pactSection()).contains(ct::kSosDisabled));
    EXPECT_EQ(dash->sosSection(), nullptr);

    // A failed acceptance: the ceremony closes and the row stays with its actions.
    service.failNext("POST", QStringLiteral("/v1/pacts/:id/accept"), 409, R"({"detail":"pact_not_pending"})");
    dash->rows().first()->acceptButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == ct::kAcceptFailed; }));
    EXPECT_EQ(PactAcceptCeremony::current(&window), nullptr);
    EXPECT_TRUE(dash->rows().first()->acceptButton()->isEnabled());

    // A failed dissolve, then one that goes through.
    service.failNext("DELETE", QStringLiteral("/v1/pacts/:id"), 503);
    // The first pass hits the failing DELETE and expects its toast, with the row's reject button
    // enabled again. The second pass goes through and waits for the empty list and its make-pact
    // button. Each pass first dismisses the toast left over from the step before.
    for (const QString &want : {ct::kRejectFailed, QString()}) {
        VeltoToast::current(&window)->dismiss();
        dash->rows().first()->rejectButton()->click();
        VeltoAlertDialog *dialog = VeltoAlertDialog::current(&window);
        ASSERT_NE(dialog, nullptr);
        dialog->actionButton()->click();
        if (!want.isEmpty()) {
            ASSERT_TRUE(runUntil([&] { return toastText() == want; }));
            EXPECT_TRUE(dash->rows().first()->rejectButton()->isEnabled());
        } else {
            ASSERT_TRUE(runUntil([&] { return dash->rows().isEmpty() && dash->makePactButton(); }));
        }
    }
    EXPECT_TRUE(service.state<FakeCare>().pacts.isEmpty());
    // The last request is the pact list reloading after the successful delete.
    EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/v1/pacts"));
    Q_UNUSED(pactId);
    // The empty card leads to the wizard; the app bar to the care list.
    dash->makePactButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/profile/pact"));
    nav.pop();
    dash->eventsLink()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/profile/family/events"));
}

TEST_F(FamilyScreensTest, SosByDialogOrPickerShowsTheReceiptAndItsFailures)
{
    const QString one = pactBetween();
    runTask(pactsApiServiceProvider(*bob)->acceptPact(one));
    NavigatorModel nav;
    auto *dash = openRoute<FamilyDashboardScreen>(*alice, nav, QStringLiteral("/profile/family"));
    ASSERT_TRUE(runUntil([&] { return dash->sosSection() != nullptr; }));
    SosSection *sos = dash->sosSection();
    EXPECT_EQ(sos->sosButton()->accessibleName(), ct::kSosSpoken);

    // One active pact: a question first, then the receipt.
    sos->sosButton()->click();
    VeltoAlertDialog *dialog = VeltoAlertDialog::current(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), ct::kSosConfirmBody);
    dialog->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return sos->receipt().has_value(); }));
    const Json sent = service.state<FakeCare>().soses.last();
    // The SOS is sent with a null encrypted message. The receipt shows the sent line, one
    // recipient, and the SOS id cut to eight characters plus an ellipsis.
    EXPECT_EQ(dumpJson(sent["body"]), QByteArray(R"({"encrypted_message":null})"));
    const QString sosId = qs(sent["sos_id"].get<std::string>());
    const QStringList receipt = familyTexts(sos->receiptCard());
    EXPECT_EQ(receipt, (QStringList{ct::kSosSent, QStringLiteral("1") + ct::kSosRecipientsSuffix,
                                    ct::kSosIdPrefix + sosId.left(8) + ct::kEllipsis}));
    picture("family_dashboard_receipt.png");

    // A refusal in transport: the service's word, the receipt kept, the button usable.
    service.failNext("POST", QStringLiteral("/v1/pacts/:id/sos"), 409, R"({"detail":"pact_not_active"})");
    sos->sosButton()->click();
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == ct::kSosFailed + QStringLiteral("pact_not_active"); }));
    EXPECT_EQ(sos->receipt()->sosId, sosId);
    EXPECT_TRUE(sos->sosButton()->isEnabled());

    // Two active pacts: the picker sends at once for the one chosen.
    const QString two = pactBetween();
    runTask(pactsApiServiceProvider(*bob)->acceptPact(two));
    // Invalidating Alice's pact list makes the dashboard reload with both pacts. The SOS section
    // is rebuilt, so the old pointer is replaced.
    invalidatePactsList(*alice);
    ASSERT_TRUE(runUntil([&] { return dash->rows().size() == 2 && dash->sosSection() != sos; }));
    sos = dash->sosSection();
    const int before = int(service.state<FakeCare>().soses.size());
    // With two active pacts, the button opens a picker sheet with one tile per pact and no
    // confirmation dialog.
    sos->sosButton()->click();
    VeltoBottomSheet *sheet = nullptr;
    ASSERT_TRUE(runUntil([&] { return (sheet = VeltoBottomSheet::current(&window)) != nullptr; }));
    QList<QPushButton *> tiles = sheet->content()->findChildren<QPushButton *>();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles.at(1)->text(), bobLogin.accountId.left(8));
    // The second tile, labelled with Bob's eight characters, sends for the second pact. A press
    // while busy is ignored, so exactly one SOS is added.
    tiles.at(1)->click();
    EXPECT_TRUE(sos->isBusy());
    sos->press(); // ignored while busy
    ASSERT_TRUE(runUntil([&] { return sos->receipt().has_value(); }));
    EXPECT_EQ(VeltoAlertDialog::current(&window), nullptr);
    ASSERT_EQ(service.state<FakeCare>().soses.size(), before + 1);
    EXPECT_EQ(qs(service.state<FakeCare>().soses.last()["pact_id"].get<std::string>()), two);
}

TEST_F(FamilyScreensTest, PactListFailureRetriesAndLabelsCutAtEight)
{
    // The first list request fails, the section shows its failed state, and retry loads an empty
    // list, since Alice has no pacts.
    service.failNext("GET", QStringLiteral("/v1/pacts"), 500, R"({"detail":"down"})");
    NavigatorModel nav;
    auto *dash = openRoute<FamilyDashboardScreen>(*alice, nav, QStringLiteral("/profile/family"));
    ASSERT_TRUE(runUntil([&] { return dash->pactView() == FamilyDashboardScreen::PactView::Failed; }));
    EXPECT_TRUE(familyTexts(dash->pactSection()).contains(ct::kLoadFailed));
    dash->pactRetryButton()->click();
    ASSERT_TRUE(runUntil([&] { return dash->pactView() == FamilyDashboardScreen::PactView::Pacts; }));
    EXPECT_TRUE(dash->rows().isEmpty());

    const struct {
        const char *partner;
        const char *label;
    } cases[] = {{"abcdefgh", "abcdefgh"}, {"abcdefghi", "abcdefgh"}, {"abc", "abc"}};
    // Each row is built straight from a response with the given partner id. Its label is cut to
    // the first eight characters, and a shorter id shows whole.
    for (const auto &c : cases) {
        PactResponse p{"p", "active", QString::fromLatin1(c.partner), false};
        PactRow row(*alice, p);
        EXPECT_TRUE(familyTexts(&row).contains(QString::fromLatin1(c.label))) << c.partner;
    }
}

TEST_F(FamilyScreensTest, QuietCardsShowTheLifeWeekPageByThreeAndOfferGifts)
{
    FakeCare &care = service.state<FakeCare>();
    // The fake's today is fixed so the day counts are predictable. The day-2 event shows as "1"
    // day later.
    care.today = QDate(2026, 5, 1);
    const auto api = careApiServiceProvider(*alice);
    QStringList ids;
    for (int day = 2; day <= 8; ++day) {
        CareEventRequest r;
        r.kind = CareEventKind::Birthday;
        // Days 7 and 8 go in the work space, so five of the seven days are life days. Only those
        // feed the quiet cards.
        r.space = day >= 7 ? CareEventSpace::Work : CareEventSpace::Life;
        r.label = QStringLiteral("날-%1").arg(day);
        r.month = 5;
        r.day = day;
        ids << runTask(api->createEvent(r)).id;
    }
    // The first event points at a listing that exists in the fake commerce state. The second
    // points at one that does not, and the third has no product.
    care.event(ids.at(0))->record["product_ref"] = "lst/1";
    care.event(ids.at(1))->record["product_ref"] = "gone";
    service.state<FakeCommerce>().listings.insert(
        QStringLiteral("lst/1"), parseJson(R"({"id":"lst/1","title":"꽃다발","price_krw":32000,"status":"active"})"));

    NavigatorModel nav;
    auto *dash = openRoute<FamilyDashboardScreen>(*alice, nav, QStringLiteral("/profile/family"));
    CareQuietCardFeed *feed = dash->feed();
    ASSERT_TRUE(runUntil([&] { return feed->view() == CareQuietCardFeed::View::Cards; }));
    // Five life days of seven: three cards and the rest behind the footer.
    ASSERT_EQ(feed->cards().size(), 3);
    EXPECT_EQ(feed->cards().first()->careEvent().label, QStringLiteral("날-2"));
    EXPECT_EQ(feed->cards().first()->dayLabel()->text(), QStringLiteral("1") + ct::kDaysLater);
    EXPECT_EQ(feed->footer()->button()->text(), VeltoPaginatedFooter::moreLabel(2));
    EXPECT_EQ(feed->cards().first()->giftButton()->accessibleName(), QStringLiteral("날-2") + ct::kGiftSpokenSuffix);
    picture("family_dashboard.png");

    // Marking keeps the card in place, disabled; "더 보기" shows all five and keeps the mark.
    feed->cards().at(1)->takeCareButton()->click();
    ASSERT_TRUE(runUntil([&] { return !feed->cards().at(1)->takeCareButton()->isEnabled(); }));
    EXPECT_EQ(feed->cards().at(1)->takeCareButton()->accessibleName(), ct::kTakenCareDone);
    feed->footer()->button()->click();
    ASSERT_TRUE(runUntil([&] { return feed->cards().size() == 5; }));
    EXPECT_TRUE(feed->footer()->isEmpty());
    EXPECT_FALSE(feed->cards().at(1)->takeCareButton()->isEnabled());
    for (const CareEventQuietCard *card : feed->cards())
        EXPECT_EQ(card->careEvent().space, CareEventSpace::Life);

    // A gift with a product: its listing in the gift sheet, whose payment is not open yet.
    feed->cards().at(0)->giftButton()->click();
    EXPECT_TRUE(feed->cards().at(0)->isBusy());
    GiftFlowSheet *gift = nullptr;
    ASSERT_TRUE(runUntil([&] {
        VeltoBottomSheet *s = VeltoBottomSheet::current(&window);
        return s && (gift = qobject_cast<GiftFlowSheet *>(s->content()));
    }));
    EXPECT_TRUE(std::any_of(service.requests().cbegin(), service.requests().cend(), [](const FakeRequest &r) {
        return r.rawPath == QStringLiteral("/v1/commerce/listings/lst%2F1");
    }));
    EXPECT_EQ(gift->listing().title, QString::fromUtf8("꽃다발"));
    // The price 32000 is shown with a won sign and a thousands separator. The gift's recipient
    // step cannot advance yet.
    EXPECT_TRUE(familyTexts(gift).contains(QStringLiteral("₩32,000")));
    EXPECT_FALSE(gift->recipientPage()->nextButton()->isEnabled());
    VeltoBottomSheet::current(&window)->dismiss();
    ASSERT_TRUE(runUntil([&] { return !feed->cards().at(0)->isBusy(); }));
    // A listing that cannot be fetched: the card's own line.
    feed->cards().at(1)->giftButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == ct::kListingFailed; }));
    ASSERT_TRUE(runUntil([&] { return !feed->cards().at(1)->isBusy(); }));
    // No product: the store, without a request.
    const int before = int(service.requests().size());
    feed->cards().at(2)->giftButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/store"));
    EXPECT_EQ(service.requests().size(), before);
}

TEST_F(FamilyScreensTest, QuietFeedEmptyForWorkOnlyAndRetriesAfterAFailure)
{
    FakeCare &care = service.state<FakeCare>();
    care.today = QDate(2026, 5, 1);
    CareEventRequest r;
    r.space = CareEventSpace::Work;
    r.label = QStringLiteral("창립");
    r.month = 5;
    r.day = 3;
    runTask(careApiServiceProvider(*alice)->createEvent(r));
    // The first upcoming request fails. After retry, the only event is a work day, so the feed
    // shows its empty card.
    service.failNext("GET", QStringLiteral("/v1/care/upcoming"), 500);
    NavigatorModel nav;
    auto *dash = openRoute<FamilyDashboardScreen>(*alice, nav, QStringLiteral("/profile/family"));
    CareQuietCardFeed *feed = dash->feed();
    ASSERT_TRUE(runUntil([&] { return feed->view() == CareQuietCardFeed::View::Failed; }));
    feed->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return feed->view() == CareQuietCardFeed::View::Empty; }));
    EXPECT_EQ(feed->emptyCard()->messageLabel()->text(), ct::kUpcomingEmptyMessage);
}

TEST_F(FamilyScreensTest, EndToEndAPactAcceptedAnSosAndASharedBirthday)
{
    service.state<FakeContacts>().connect(aliceLogin.accountId, bobLogin.accountId);
    // Alice proposes a pact to Bob with all four rules, from her dashboard.
    NavigatorModel aliceNav;
    auto *dash = openRoute<FamilyDashboardScreen>(*alice, aliceNav, QStringLiteral("/profile/family"));
    ASSERT_TRUE(runUntil([&] { return dash->makePactButton() != nullptr; }));
    // The dashboard's add action navigates on its own, so the screen for the route it reached is
    // built with showCurrent.
    dash->addPactAction()->click();
    ASSERT_EQ(aliceNav.currentLocation(), QStringLiteral("/profile/pact"));
    auto *wizard = showCurrent<PactCreationScreen>(*alice, aliceNav);
    ASSERT_TRUE(runUntil([&] { return wizard->cards().size() == 1; }));
    wizard->cards().first()->click();
    wizard->primaryButton()->click();
    // Cards 2 and 3 are added to the two defaults, so four rules are chosen.
    wizard->cards().at(2)->click();
    wizard->cards().at(3)->click();
    EXPECT_EQ(wizard->primaryButton()->text(), QStringLiteral("4") + ct::kRulesButtonSuffix);
    wizard->primaryButton()->click();
    // The first click moves to the ceremony and the second starts the seal. The post waits for the
    // clock advance that follows.
    wizard->primaryButton()->click();
    picture("pact_seal_ceremony.png");
    clock->advance(PactSealView::kSealMs);
    ASSERT_TRUE(runUntil([&] { return wizard->step() == PactCreationScreen::Step::Pending; }));
    const Json body = service.state<FakeCare>().pacts.first().body;
    EXPECT_TRUE(body["allow_dnd_breakthrough"].get<bool>());
    EXPECT_TRUE(body["sos_enabled"].get<bool>());
    wizard->primaryButton()->click();

    // Bob accepts through the ceremony; both see the pact active.
    NavigatorModel bobNav;
    auto *bobDash = openRoute<FamilyDashboardScreen>(*bob, bobNav, QStringLiteral("/profile/family"));
    ASSERT_TRUE(runUntil([&] { return bobDash->rows().size() == 1 && bobDash->rows().first()->acceptButton(); }));
    bobDash->rows().first()->acceptButton()->click();
    PactAcceptCeremony *ceremony = nullptr;
    ASSERT_TRUE(runUntil([&] { return (ceremony = PactAcceptCeremony::current(&window)) && ceremony->isDone(); }));
    ceremony->confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return bobDash->rows().size() == 1 && bobDash->rows().first()->pact().isActive(); }));
    EXPECT_TRUE(toastText().isEmpty());
    // Reopening the route pushes it again on Alice's navigator and builds a fresh dashboard that
    // shows the now active pact.
    dash = openRoute<FamilyDashboardScreen>(*alice, aliceNav, QStringLiteral("/profile/family"));
    ASSERT_TRUE(runUntil([&] { return dash->sosSection() != nullptr; }));
    EXPECT_TRUE(dash->rows().first()->pact().isActive());
    // Alice's SOS shows the service's receipt.
    dash->sosSection()->sosButton()->click();
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return dash->sosSection()->receipt().has_value(); }));
    // The receipt counts one notified recipient, Bob, the only partner.
    EXPECT_EQ(dash->sosSection()->receipt()->recipientsNotified, 1);

    // Alice shares a birthday with Bob from her care list; its card goes to Bob's device.
    publishLifeBundle(*bob, bobLogin);
    CareEventRequest birthday;
    birthday.kind = CareEventKind::Birthday;
    birthday.label = QStringLiteral("엄마");
    birthday.month = 5;
    birthday.day = 8;
    runTask(careApiServiceProvider(*alice)->createEvent(birthday));
    auto *events = openRoute<CareEventsScreen>(*alice, aliceNav, QStringLiteral("/profile/family/events"));
    ASSERT_TRUE(runUntil([&] { return events->view() == CareEventsScreen::View::List; }));
    events->onMenuAction(CareEventsScreen::Action::Share, *events->model()->eventAt(1));
    ShareRequestSheet *share = nullptr;
    ASSERT_TRUE(runUntil([&] {
        VeltoBottomSheet *s = VeltoBottomSheet::current(&window);
        share = s ? qobject_cast<ShareRequestSheet *>(s->content()) : nullptr;
        return share && share->view() == ShareRequestSheet::View::List;
    }));
    // Row 0 of the contact list is Bob, Alice's only contact.
    share->list()->clicked(share->model()->index(0));
    share->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return service.state<FakeCare>().shares.size() == 1; }));
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) == nullptr; }));

    // Bob answers by the route; his list shows the day as shared.
    const QString shareId = service.state<FakeCare>().shares.first().shareId;
    auto *respond = openRoute<ShareRespondScreen>(
        *bob, bobNav, QStringLiteral("/profile/family/share/") + shareId + QStringLiteral("/respond"));
    // Accepting from the respond route returns Bob's navigator to the family dashboard.
    respond->acceptButton()->click();
    ASSERT_TRUE(runUntil([&] { return bobNav.currentLocation() == QStringLiteral("/profile/family"); }));
    auto *bobEvents = openRoute<CareEventsScreen>(*bob, bobNav, QStringLiteral("/profile/family/events"));
    ASSERT_TRUE(runUntil([&] { return bobEvents->view() == CareEventsScreen::View::List; }));
    // Bob's list now has two rows. The shared day's chip and the end of its spoken text both say
    // it was shared.
    ASSERT_EQ(bobEvents->model()->rowCount(), 2);
    EXPECT_EQ(careReminderChipText(*bobEvents->model()->eventAt(1)), ct::kShared);
    EXPECT_TRUE(bobEvents->model()->index(1).data(Qt::AccessibleTextRole).toString().endsWith(ct::kShared));
    // The care events providers of both containers are disposed before the containers themselves
    // go.
    disposeCareEventsProvider(*alice);
    disposeCareEventsProvider(*bob);
}

TEST_F(FamilyScreensTest, EmptyDashboardCardsShowTheirWholeButtonsAtEveryWidthAndTextScale)
{
    // Nothing planned yet: both empty cards, each with its button.
    for (const double scale : {1.0, kMaxTextScale}) {
        ThemeController theme;
        theme.setTextScale(scale);
        for (const int width : {360, 480}) {
            SCOPED_TRACE(QStringLiteral("%1 wide at %2").arg(width).arg(scale).toStdString());
            window.resize(width, 900);
            NavigatorModel nav;
            auto *dash = openRoute<FamilyDashboardScreen>(*alice, nav, QStringLiteral("/profile/family"));
            ASSERT_TRUE(runUntil([&] {
                return dash->feed()->view() == CareQuietCardFeed::View::Empty &&
                       dash->pactView() == FamilyDashboardScreen::PactView::Pacts;
            }));
            ASSERT_TRUE(dash->feed()->emptyCard() && dash->feed()->emptyCard()->actionButton());
            ASSERT_TRUE(dash->makePactButton());
            // Processing events lets the layouts resize the buttons before their geometry is
            // measured.
            QCoreApplication::processEvents(); // the layouts settle
            const std::pair<QPushButton *, QWidget *> cards[] = {
                {dash->feed()->emptyCard()->actionButton(), dash->feed()->emptyCard()},
                {dash->makePactButton(), dash->findChild<QWidget *>(QStringLiteral("emptyPacts"))}};
            for (const auto &[button, card] : cards) {
                SCOPED_TRACE(button->text().toStdString());
                ASSERT_TRUE(card);
                // A button must be at least as wide as its size hint, with room inside its
                // contents for the whole text. It must sit wholly inside its card.
                const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
                EXPECT_GE(button->width(), button->sizeHint().width());
                EXPECT_GT(button->contentsRect().width(), textWidth);
                // The card holds the whole button, and the window the whole card.
                const QRect inCard(button->mapTo(card, QPoint(0, 0)), button->size());
                EXPECT_TRUE(card->rect().contains(inCard))
                    << inCard.x() << "," << inCard.width() << " in " << card->width();
                // The page shows the whole card across, without a sideways scroll.
                QWidget *viewport = card->parentWidget();
                // Climbs the parent chain to the scroll area's viewport, found by its object name,
                // and checks the card fits across the viewport's width.
                while (viewport && viewport->objectName() != QLatin1String("qt_scrollarea_viewport"))
                    viewport = viewport->parentWidget();
                ASSERT_TRUE(viewport);
                const QRect cardShown(card->mapTo(viewport, QPoint(0, 0)), card->size());
                EXPECT_GE(cardShown.left(), 0);
                EXPECT_LE(cardShown.right(), viewport->width() - 1)
                    << "button " << button->sizeHint().width() << " text " << textWidth;
            }
            picture(
                QStringLiteral("care_dashboard_empty_%1_%2.png").arg(width).arg(int(scale * 100)).toUtf8().constData());
            delete shown; // before its navigator goes
        }
    }
}
