// The transparency report and the trust panel: canary states, expiry and unsigned
// fields, the key log rows, and the panel as the profile and a conversation open it.
#include "core/rest_service.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/identity_confirmation.h"
#include "crypto/prekeys_api_service.h"
#include "crypto/key_verify_store.h"
#include "crypto/kt_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "fake_kt.h"
#include "fake_prekeys.h"
#include "foundation/foundation_providers.h"
#include "profile/profile_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/transparency_report_screen.h"
#include "profile/ui/trust_panel_screen.h"
#include "router/screen_registry.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/connection_emblem.h"

#include "profile_harness.h"

#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture for the trust panel and the transparency report. Tests opt into trusting the fake
// service's canary key and key-log key through the two override helpers, calling them before a
// panel or report is built; panel() and panelFor() build panels that have already settled.
class TransparencyTest : public ProfileHarness {
protected:
    // Replaces the canary trust with one pinned to the fake profile's canary public key and the
    // native verifier, so canaries the fake signs with that key verify.
    void pinFakeCanaryKey()
    {
        container->override(canaryTrustProviderKey,
                            std::make_shared<CanaryTrust>(CanaryTrust{
                                service.state<FakeProfile>().canaryPublicKeyText(), nativeSignatureVerifier()}));
    }
    // Rebuilds the key-log gossip service with the fake log's public key as hex, read at call
    // time. The other arguments come from the container and the harness service base, so only the
    // trusted log key changes.
    void trustFakeLog()
    {
        container->override(
            ktGossipServiceProviderKey,
            std::make_shared<KtGossipService>(ktApiServiceProvider(*container), nativeSignatureVerifier(),
                                              service.state<FakeKt>().publicKeyHex(),
                                              preferenceStoreProvider(*container), ktRestOptions(service.apiBase())));
    }
    // The default arguments describe opening from the profile: the profile label, empty
    // conversation fields and false. The helper hosts the panel and waits until none of the
    // canary, key log or self audit rows still shows a loading or checking text. A timeout is
    // recorded as a failure, but the panel is still returned.
    TrustPanelScreen *panel(TrustPanelArgs args = {ptext::fromProfileLabel, {}, {}, {}, {}, false})
    {
        auto *p = host(new TrustPanelScreen(*container, nav, std::move(args)));
        EXPECT_TRUE(runUntil([&] {
            return !TrustPanelScreen::rowTexts(p->canaryRow()).contains(ptext::canaryRowLoading) &&
                   !TrustPanelScreen::rowTexts(p->canaryRow()).contains(ptext::signatureChecking) &&
                   !TrustPanelScreen::rowTexts(p->ktRow()).contains(ptext::ktChecking) &&
                   !TrustPanelScreen::rowTexts(p->selfRow()).contains(ptext::selfChecking);
        }));
        return p;
    }
    // Bob, known to this account ("me") by the identity the key log shows, starts
    // over on a new identity that the log does not show yet and writes: his
    // message is held and his device change waits.
    struct ChangedPeer {
        // This account's session manager in the Life space, opened through the overridden
        // managers.
        std::shared_ptr<E2eSessionManager> mine;
        std::shared_ptr<PreKeysApiService> myApi;
        // Bob's identity key as the log showed it and the one he moved to.
        QString oldKey, newKey;
        // Bob's first identity and his prekeys client, to go back to it.
        std::shared_ptr<E2eSessionManager> bobFirst;
        std::shared_ptr<PreKeysApiService> bobApi;
        // The set of identity keys the key log is treated as showing. It is shared with the check
        // installed by peerWithNewIdentity, so a test that adds a key later changes what the next
        // check answers.
        std::shared_ptr<QSet<QString>> logShows = std::make_shared<QSet<QString>>();
    };
    // Installs the managers, then publishes this account's bundle and marks its key shown. It
    // creates Bob with a fresh in-memory identity, publishes it, marks it shown and sets up one
    // session to him. Then a second in-memory identity for Bob replaces his bundle without being
    // marked, and his message to this account comes out held as from a new device.
    ChangedPeer peerWithNewIdentity()
    {
        ChangedPeer out;
        auto logShows = out.logShows;
        // The override comes before open(), so `mine` is built by managers whose log check answers
        // from logShows; the check looks only at the bundle's identity key and ignores its first
        // argument.
        container->override(e2eSessionManagersProviderKey,
                            std::make_shared<E2eSessionManagers>(
                                secretStoreProvider(*container), reporter,
                                [logShows](QString, PeerDeviceBundle b) -> QCoro::Task<bool> {
                                    co_return logShows->contains(b.identityKey);
                                },
                                clock));
        const RestOptions rest = standardRestOptions(service.apiBase());
        out.myApi = std::make_shared<PreKeysApiService>(me.accessToken, rest);
        out.mine = runTask(e2eSessionManagersProvider(*container)->open(me.accountId, VeltoSpace::Life));
        runTask(out.mine->generateAndUploadBundle(out.myApi));
        // This account's own key is marked shown so that its device passes the same check.
        logShows->insert(service.state<FakePreKeys>().device(me.accountId, me.deviceId)->identityKey);

        FakeAccount bob;
        bob.accountId = QStringLiteral("acc-bob");
        bob.deviceId = QStringLiteral("dev-bob");
        service.state<FakeAccounts>().accounts.push_back(bob);
        auto bobApi =
            std::make_shared<PreKeysApiService>(service.state<FakeAccounts>().issueToken(bob.accountId), rest);
        // Bob's manager keeps its secrets in its own in-memory store, apart from the container's.
        // The second loadOrCreate below uses another fresh store, which gives him a different
        // identity.
        auto first = runTask(E2eSessionManager::loadOrCreate(bob.accountId, QStringLiteral("life"),
                                                             std::make_shared<InMemorySecretStore>()));
        runTask(first->generateAndUploadBundle(bobApi));
        out.oldKey = service.state<FakePreKeys>().device(bob.accountId, bob.deviceId)->identityKey;
        out.bobFirst = first;
        out.bobApi = bobApi;
        logShows->insert(out.oldKey);
        // Bob has a single device, so exactly one session is expected.
        EXPECT_EQ(runTask(out.mine->establishSessionWithPeer(bob.accountId, out.myApi)).size(), 1);

        auto again = runTask(E2eSessionManager::loadOrCreate(bob.accountId, QStringLiteral("life"),
                                                             std::make_shared<InMemorySecretStore>()));
        // Uploading for the same account and device replaces the bundle the fake holds, so reading
        // the device afterwards yields the new key.
        runTask(again->generateAndUploadBundle(bobApi));
        out.newKey = service.state<FakePreKeys>().device(bob.accountId, bob.deviceId)->identityKey;
        const auto toMe = runTask(again->establishSessionWithPeer(me.accountId, bobApi));
        // The message is sealed for every device of this account and the first is received. Since
        // the new key is not in logShows, receive returns HeldFromNewDevice instead of plaintext.
        const auto sealed = runTask(again->encryptToAllDevices(toMe, me.accountId, "held hello"));
        EXPECT_EQ(
            runTask(out.mine->receive(sealed[0].message.ciphertext, sealed[0].message.isPreKey, bob.accountId)).status,
            ReceivedMessage::Status::HeldFromNewDevice);
        return out;
    }
    // Opens the panel as from a conversation with Bob, passing the old key as the peer identity.
    // It then waits until the confirm button exists and is enabled, which is when the waiting
    // change has been loaded.
    TrustPanelScreen *panelFor(const ChangedPeer &peer)
    {
        TrustPanelScreen *p = panel(TrustPanelArgs{QStringLiteral("bob"), QStringLiteral("life"), me.accountId,
                                                   QStringLiteral("acc-bob"), peer.oldKey, false});
        EXPECT_TRUE(runUntil([&] { return p->confirmButton() && p->confirmButton()->isEnabled(); }));
        return p;
    }
    // A redrawn row keeps its old labels until they are deleted: the newest counts.
    QLabel *child(QWidget *row, const char *name)
    {
        const QList<QLabel *> all = row->findChildren<QLabel *>(QLatin1String(name));
        return all.isEmpty() ? nullptr : all.last();
    }
};

} // namespace

TEST_F(TransparencyTest, FromTheProfileThePanelMakesNoClaimAboutAConnection)
{
    // With the default profile arguments the panel has no emblem and no connection or binary-match
    // claim; only the build facts line is checked for its prefix.
    TrustPanelScreen *p = panel();
    EXPECT_EQ(p->title(), u8("연락처와의 신뢰 연결"));
    EXPECT_FALSE(p->emblem());
    EXPECT_FALSE(visibleTexts(p).contains(ptext::connectedSafely));
    EXPECT_FALSE(visibleTexts(p).contains(u8("이 앱 바이너리는 오픈소스와 일치합니다.")));
    EXPECT_TRUE(child(p, "buildFacts")->text().startsWith(ptext::buildFactsPrefix));
}

TEST_F(TransparencyTest, CanaryRowSaysNormalOnlyForAPinnedCurrentCanary)
{
    // Each case gives an optional edit to the fake profile, whether the canary key is pinned, and
    // the expected suffix on the main line and text on the second line.
    struct Case {
        const char *name;
        std::function<void(FakeProfile &)> arrange;
        bool pin;
        QString mainSuffix;
        QString second;
    };
    // With no key or a bad signature the main line says unchecked. Expired and not-yet-effective
    // canaries still verify, so only their main suffix differs from the pinned, current case.
    const Case cases[] = {
        {"pinned and current", {}, true, ptext::canaryRowOk, ptext::signatureVerifiedShort},
        {"no canary key in the build", {}, false, ptext::canaryRowUnchecked, ptext::signatureNoKey},
        {"expired", [](FakeProfile &f) { f.expiryAt = QStringLiteral("2026-06-30T00:00:00Z"); }, true,
         ptext::canaryRowExpired, ptext::signatureVerifiedShort},
        {"not yet effective", [](FakeProfile &f) { f.effectiveAt = QStringLiteral("2026-08-01T00:00:00Z"); }, true,
         ptext::canaryRowNotYet, ptext::signatureVerifiedShort},
        {"tampered", [](FakeProfile &f) { f.canaryMode = FakeProfile::CanaryMode::Tampered; }, true,
         ptext::canaryRowUnchecked, ptext::signatureFailed},
        {"another key", [](FakeProfile &f) { f.otherKeySeed = QByteArray(32, 'k'); }, true, ptext::canaryRowUnchecked,
         ptext::signatureFailed},
    };
    for (const Case &c : cases) {
        FakeProfile &fake = service.state<FakeProfile>();
        // The fake is reset on every pass because its state carries over between loop iterations
        // within one test.
        fake = FakeProfile();
        if (c.arrange)
            c.arrange(fake);
        if (c.pin)
            pinFakeCanaryKey();
        else
            container->override(canaryTrustProviderKey,
                                std::make_shared<CanaryTrust>(CanaryTrust{QString(), nativeSignatureVerifier()}));
        TrustPanelScreen *p = panel();
        // The main line is the effective label, a space, the effective time through stampDate, and
        // the case suffix. The date is taken from the fake after the case's edit, so the not-yet
        // case uses its changed time.
        const QString date = stampDate(fake.effectiveAt);
        EXPECT_EQ(child(p->canaryRow(), "canaryMain")->text(),
                  ptext::effective + QStringLiteral(" ") + date + c.mainSuffix)
            << c.name << ": " << child(p->canaryRow(), "canaryMain")->text().toStdString();
        QLabel *second = child(p->canaryRow(), "canarySecond");
        ASSERT_TRUE(second) << c.name;
        EXPECT_EQ(second->text(), c.second) << c.name << ": " << second->text().toStdString();
        // Nothing but a pinned signature is ever drawn in the positive colour.
        const bool positive = second->palette().color(QPalette::WindowText) == veltoColors().success;
        EXPECT_EQ(positive, c.second == ptext::signatureVerifiedShort) << c.name;
        // Each case builds its own panel, and deleting it keeps one panel on the window at a time.
        delete p;
    }
}

TEST_F(TransparencyTest, UnpublishedCanaryShowsItsNoteOnly)
{
    // An unpublished canary leaves the main line with only the unpublished text, with no date and
    // no suffix, and the second line carries a fixed note.
    service.state<FakeProfile>().canaryMode = FakeProfile::CanaryMode::Unpublished;
    TrustPanelScreen *p = panel();
    EXPECT_EQ(child(p->canaryRow(), "canaryMain")->text(), ptext::canaryRowUnpublished);
    EXPECT_EQ(child(p->canaryRow(), "canarySecond")->text(), u8("첫 캐너리는 곧 발행됩니다."));
}

TEST_F(TransparencyTest, ReportMarksFieldsOutsideTheSignatureAndShowsTheStatistics)
{
    pinFakeCanaryKey();
    // The hook edits the statement in the canary JSON. The report shows the edited text with a
    // statementUnsigned marker while the signature still reads as pinned, so a change to this
    // field leaves the signature verifying.
    service.state<FakeProfile>().editCanary = [](Json &j) { j["statement"] = "다른 문장"; };
    // The transparency data carries only the published flag and a zero request count, so the first
    // statistic reads 0, the other two show a dash, and no period line appears.
    service.state<FakeProfile>().transparency = parseJson(R"({"published":true,"government_requests":0})");
    auto *report = host(new TransparencyReportScreen(*container, {}));
    // Waits until the signature label exists and has moved past the checking text before reading
    // the card.
    ASSERT_TRUE(runUntil([&] {
        return child(report->canaryCard(), "signatureText") != nullptr &&
               child(report->canaryCard(), "signatureText")->text() != ptext::signatureChecking;
    }));
    EXPECT_EQ(child(report->canaryCard(), "canaryStatement")->text(), u8("다른 문장"));
    EXPECT_TRUE(child(report->canaryCard(), "statementUnsigned"));
    EXPECT_EQ(child(report->canaryCard(), "signatureText")->text(), ptext::signaturePinned);
    ASSERT_TRUE(
        runUntil([&] { return !report->statsCard()->findChildren<QLabel *>(QStringLiteral("statValue")).isEmpty(); }));
    QStringList values;
    for (QLabel *l : report->statsCard()->findChildren<QLabel *>(QStringLiteral("statValue")))
        values << l->text();
    EXPECT_EQ(values, (QStringList{QStringLiteral("0"), QStringLiteral("—"), QStringLiteral("—")}));
    EXPECT_FALSE(visibleTexts(report->statsCard()).join(QString()).contains(ptext::periodPrefix));
}

TEST_F(TransparencyTest, ExpiredCanaryIsSaidSoOnTheReport)
{
    pinFakeCanaryKey();
    // The expiry is moved so the canary counts as expired, and the report's standing label says
    // so.
    service.state<FakeProfile>().expiryAt = QStringLiteral("2026-06-02T00:00:00Z");
    auto *report = host(new TransparencyReportScreen(*container, {}));
    ASSERT_TRUE(runUntil([&] { return child(report->canaryCard(), "canaryStanding") != nullptr; }));
    EXPECT_EQ(child(report->canaryCard(), "canaryStanding")->text(), ptext::canaryExpired);
}

TEST_F(TransparencyTest, KeyLogRowsFollowTheHeadItsSignatureAndTheSelfAudit)
{
    // No head yet: both rows say so.
    service.state<FakeKt>().syncRegisteredKeys = false;
    service.state<FakeKt>().log = FakeKtTree();
    TrustPanelScreen *p = panel();
    EXPECT_TRUE(TrustPanelScreen::rowTexts(p->ktRow()).contains(ptext::ktNone));
    EXPECT_TRUE(TrustPanelScreen::rowTexts(p->selfRow()).contains(u8("아직 게시된 키 로그가 없어요")));
    delete p;

    // A head, but this build has no log key: the row cannot call it normal.
    service.state<FakeKt>().syncRegisteredKeys = true;
    // Sync is back on and the fake signs a head at a set time, but the gossip service still lacks
    // the log key, so the row must say that rather than normal.
    service.state<FakeKt>().signedAt = QStringLiteral("2026-06-19T08:30:00Z");
    p = panel();
    QStringList texts = TrustPanelScreen::rowTexts(p->ktRow());
    EXPECT_TRUE(texts.contains(ptext::ktNoLogKey)) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(ptext::ktOk));
    delete p;

    // Once the log key is trusted the row reads normal and shows the head's signing time to the
    // minute.
    trustFakeLog();
    p = panel();
    texts = TrustPanelScreen::rowTexts(p->ktRow());
    EXPECT_TRUE(texts.contains(ptext::ktOk)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("2026-06-19 08:30 서명")));
    // The self audit re-runs on its link and keeps its last result meanwhile.
    const QStringList before = TrustPanelScreen::rowTexts(p->selfRow());
    // Right after the click the self row shows neither the checking text nor a change in its first
    // line, because the previous result stays in place while the audit runs again.
    QTest::mouseClick(p->verifyNowLink(), Qt::LeftButton);
    EXPECT_FALSE(TrustPanelScreen::rowTexts(p->selfRow()).contains(ptext::selfChecking));
    EXPECT_EQ(TrustPanelScreen::rowTexts(p->selfRow()).first(), before.first());
    delete p;

    // A head signed with another key is flagged.
    service.state<FakeKt>().setSeed(QByteArray(32, 'z'));
    p = panel();
    EXPECT_TRUE(TrustPanelScreen::rowTexts(p->ktRow()).contains(ptext::ktBadSignature));
    EXPECT_TRUE(p->ktRow()->isWarning());
}

TEST_F(TransparencyTest, FromAConversationTheEmblemFollowsTheVerificationRecord)
{
    // The store sits on the container's secret store, so a record written here is what the panel
    // reads.
    KeyVerifyStore store(secretStoreProvider(*container));
    const QString peerKey = QStringLiteral("cGVlci1pZGVudGl0eS1rZXk");
    // Opening from a conversation: a peer name, the Life space, this account, Bob's account and
    // the identity key he is using now.
    TrustPanelArgs args{
        QStringLiteral("bob"), QStringLiteral("life"), me.accountId, QStringLiteral("bob-account"), peerKey, false};
    TrustPanelScreen *p = panel(args);
    EXPECT_EQ(p->title(), u8("bob과의 신뢰 연결"));
    ASSERT_TRUE(p->emblem());
    ASSERT_TRUE(runUntil([&] { return !p->emblemLine().isEmpty(); }));
    EXPECT_EQ(p->emblemLine(), ptext::connectionUnverified);
    EXPECT_EQ(p->emblem()->state(), ConnectionEmblemState::Neutral);
    delete p;

    // A record for the same account holding the same identity key turns the emblem to verified and
    // the line to the safe-connection text.
    runTask(store.write(VeltoSpace::Life, QStringLiteral("bob-account"),
                        VerifiedRecord{QStringLiteral("fp"), peerKey, QStringLiteral("2026-07-01T00:00:00Z")}));
    p = panel(args);
    ASSERT_TRUE(runUntil([&] { return p->emblemLine() == ptext::connectedSafely; }));
    EXPECT_EQ(p->emblem()->state(), ConnectionEmblemState::Verified);
    delete p;

    // The peer now uses another key: no longer safe to claim.
    args.peerIdentityKey = QStringLiteral("YW5vdGhlci1rZXk");
    p = panel(args);
    ASSERT_TRUE(runUntil([&] { return !p->emblemLine().isEmpty(); }));
    EXPECT_NE(p->emblemLine(), ptext::connectedSafely);
    EXPECT_NE(p->emblem()->state(), ConnectionEmblemState::Verified);
}

TEST_F(TransparencyTest, AWaitingDeviceChangeShowsItsFingerprintAndIsTakenInWhenTheUserConfirms)
{
    const ChangedPeer peer = peerWithNewIdentity();
    TrustPanelScreen *p = panelFor(peer);
    // Bob's device shows the same digits for the same two keys.
    const QString myKey = service.state<FakePreKeys>().device(me.accountId, me.deviceId)->identityKey;
    EXPECT_EQ(p->fingerprint(), numericFingerprint(peer.newKey, myKey));
    QStringList texts = TrustPanelScreen::rowTexts(p->devicesRow());
    // The devices row shows one held message, the fingerprint and a single waiting-change line. It
    // is marked as a warning, and there is no safe-connection claim.
    EXPECT_TRUE(texts.contains(ptext::heldCountText.arg(1))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(p->fingerprint()));
    EXPECT_EQ(texts.filter(ptext::changeWaiting).size(), 1);
    EXPECT_TRUE(p->devicesRow()->isWarning());
    EXPECT_NE(p->emblemLine(), ptext::connectedSafely);

    // Checking again while the log still does not show it changes nothing.
    QTest::mouseClick(p->recheckButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return p->confirmButton() && p->confirmButton()->isEnabled(); }));
    EXPECT_EQ(p->fingerprint(), numericFingerprint(peer.newKey, myKey));

    const QString compared = p->fingerprint();
    // Confirming stores a record with Bob's new key and the fingerprint that was on screen.
    // changedAt is left empty, the confirm button goes away, the emblem turns verified and the
    // warning clears.
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return p->emblemLine() == ptext::connectedSafely && !p->confirmButton(); }));
    EXPECT_EQ(p->emblem()->state(), ConnectionEmblemState::Verified);
    texts = TrustPanelScreen::rowTexts(p->devicesRow());
    EXPECT_TRUE(texts.filter(ptext::changeWaiting).isEmpty()) << texts.join(u'|').toStdString();
    EXPECT_FALSE(p->devicesRow()->isWarning());
    const auto record =
        runTask(KeyVerifyStore(secretStoreProvider(*container)).read(VeltoSpace::Life, QStringLiteral("acc-bob")));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->peerIk, peer.newKey);
    EXPECT_EQ(record->verifiedFp, compared);
    EXPECT_TRUE(record->changedAt.isEmpty());
    // Bob's held message opens now.
    const auto released = runTask(peer.mine->releaseHeld());
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0].plaintext, "held hello");
}

TEST_F(TransparencyTest, CheckingAgainTakesTheChangeInOnceTheLogShowsIt)
{
    const ChangedPeer peer = peerWithNewIdentity();
    TrustPanelScreen *p = panelFor(peer);
    // Adding the new key to logShows makes the next check pass, so rechecking takes the change in
    // without the user confirming.
    peer.logShows->insert(peer.newKey);
    QTest::mouseClick(p->recheckButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] {
        return !p->confirmButton() &&
               TrustPanelScreen::rowTexts(p->devicesRow()).filter(ptext::changeWaiting).isEmpty();
    }));
    // Applied by the log, not verified by the user: no claim of a checked connection.
    EXPECT_NE(p->emblemLine(), ptext::connectedSafely);
    EXPECT_FALSE(
        runTask(KeyVerifyStore(secretStoreProvider(*container)).read(VeltoSpace::Life, QStringLiteral("acc-bob"))));
}

TEST_F(TransparencyTest, APeerBackOnItsConfirmedKeyIsNoLongerShownWaiting)
{
    const ChangedPeer peer = peerWithNewIdentity();
    TrustPanelScreen *p = panelFor(peer);
    // Bob drops the new identity and publishes his first one again.
    runTask(peer.bobFirst->generateAndUploadBundle(peer.bobApi));
    ASSERT_EQ(service.state<FakePreKeys>().device(QStringLiteral("acc-bob"), QStringLiteral("dev-bob"))->identityKey,
              peer.oldKey);
    // After rechecking there is nothing left to confirm: no waiting line, no fingerprint and no
    // warning, since the peer is back on the key the log shows.
    QTest::mouseClick(p->recheckButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !p->confirmButton(); }));
    const QStringList texts = TrustPanelScreen::rowTexts(p->devicesRow());
    EXPECT_TRUE(texts.filter(ptext::changeWaiting).isEmpty()) << texts.join(u'|').toStdString();
    EXPECT_FALSE(p->confirmButton());
    EXPECT_TRUE(p->fingerprint().isEmpty());
    EXPECT_FALSE(p->devicesRow()->isWarning());
    // Sends reach him again on the key he went back to.
    EXPECT_EQ(runTask(peer.mine->establishSessionWithPeer(QStringLiteral("acc-bob"), peer.myApi)).size(), 1);
}

TEST_F(TransparencyTest, ReportLinkPushesTheReportPage)
{
    TrustPanelScreen *p = panel();
    // The report link pushes a page instead of routing, and makePushedPage builds it from the
    // current page key as a transparency report screen.
    QTest::mouseClick(p->reportLink(), Qt::LeftButton);
    ASSERT_TRUE(nav.currentPage()->pushedPage);
    QWidget *page = nav.makePushedPage(nav.currentPage()->key);
    EXPECT_TRUE(qobject_cast<TransparencyReportScreen *>(page));
    delete page;
}
