// The transparency report and the trust panel: canary states, expiry and unsigned
// fields, the key log rows, and the panel as the profile and a conversation open it.
#include "crypto/crypto_providers.h"
#include "crypto/key_verify_store.h"
#include "crypto/kt_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "fake_kt.h"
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
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

class TransparencyTest : public ProfileHarness {
protected:
    void pinFakeCanaryKey()
    {
        container->override(canaryTrustProviderKey,
                            std::make_shared<CanaryTrust>(CanaryTrust{
                                service.state<FakeProfile>().canaryPublicKeyText(), nativeSignatureVerifier()}));
    }
    void trustFakeLog()
    {
        container->override(
            ktGossipServiceProviderKey,
            std::make_shared<KtGossipService>(ktApiServiceProvider(*container), nativeSignatureVerifier(),
                                              service.state<FakeKt>().publicKeyHex(),
                                              preferenceStoreProvider(*container), ktRestOptions(service.apiBase())));
    }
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
    TrustPanelScreen *p = panel();
    EXPECT_EQ(p->title(), u8("연락처와의 신뢰 연결"));
    EXPECT_FALSE(p->emblem());
    EXPECT_FALSE(visibleTexts(p).contains(ptext::connectedSafely));
    EXPECT_FALSE(visibleTexts(p).contains(u8("이 앱 바이너리는 오픈소스와 일치합니다.")));
    EXPECT_TRUE(child(p, "buildFacts")->text().startsWith(ptext::buildFactsPrefix));
}

TEST_F(TransparencyTest, CanaryRowSaysNormalOnlyForAPinnedCurrentCanary)
{
    struct Case {
        const char *name;
        std::function<void(FakeProfile &)> arrange;
        bool pin;
        QString mainSuffix;
        QString second;
    };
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
        fake = FakeProfile();
        if (c.arrange)
            c.arrange(fake);
        if (c.pin)
            pinFakeCanaryKey();
        else
            container->override(canaryTrustProviderKey,
                                std::make_shared<CanaryTrust>(CanaryTrust{QString(), nativeSignatureVerifier()}));
        TrustPanelScreen *p = panel();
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
        delete p;
    }
}

TEST_F(TransparencyTest, UnpublishedCanaryShowsItsNoteOnly)
{
    service.state<FakeProfile>().canaryMode = FakeProfile::CanaryMode::Unpublished;
    TrustPanelScreen *p = panel();
    EXPECT_EQ(child(p->canaryRow(), "canaryMain")->text(), ptext::canaryRowUnpublished);
    EXPECT_EQ(child(p->canaryRow(), "canarySecond")->text(), u8("첫 캐너리는 곧 발행됩니다."));
}

TEST_F(TransparencyTest, ReportMarksFieldsOutsideTheSignatureAndShowsTheStatistics)
{
    pinFakeCanaryKey();
    service.state<FakeProfile>().editCanary = [](Json &j) { j["statement"] = "다른 문장"; };
    service.state<FakeProfile>().transparency = parseJson(R"({"published":true,"government_requests":0})");
    auto *report = host(new TransparencyReportScreen(*container, {}));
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
    service.state<FakeKt>().signedAt = QStringLiteral("2026-06-19T08:30:00Z");
    p = panel();
    QStringList texts = TrustPanelScreen::rowTexts(p->ktRow());
    EXPECT_TRUE(texts.contains(ptext::ktNoLogKey)) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(ptext::ktOk));
    delete p;

    trustFakeLog();
    p = panel();
    texts = TrustPanelScreen::rowTexts(p->ktRow());
    EXPECT_TRUE(texts.contains(ptext::ktOk)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("2026-06-19 08:30 서명")));
    // The self audit re-runs on its link and keeps its last result meanwhile.
    const QStringList before = TrustPanelScreen::rowTexts(p->selfRow());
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
    KeyVerifyStore store(secretStoreProvider(*container));
    const QString peerKey = QStringLiteral("cGVlci1pZGVudGl0eS1rZXk");
    TrustPanelArgs args{
        QStringLiteral("bob"), QStringLiteral("life"), me.accountId, QStringLiteral("bob-account"), peerKey, false};
    TrustPanelScreen *p = panel(args);
    EXPECT_EQ(p->title(), u8("bob과의 신뢰 연결"));
    ASSERT_TRUE(p->emblem());
    ASSERT_TRUE(runUntil([&] { return !p->emblemLine().isEmpty(); }));
    EXPECT_EQ(p->emblemLine(), ptext::connectionUnverified);
    EXPECT_EQ(p->emblem()->state(), ConnectionEmblemState::Neutral);
    delete p;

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

TEST_F(TransparencyTest, ReportLinkPushesTheReportPage)
{
    TrustPanelScreen *p = panel();
    QTest::mouseClick(p->reportLink(), Qt::LeftButton);
    ASSERT_TRUE(nav.currentPage()->pushedPage);
    QWidget *page = nav.makePushedPage(nav.currentPage()->key);
    EXPECT_TRUE(qobject_cast<TransparencyReportScreen *>(page));
    delete page;
}
