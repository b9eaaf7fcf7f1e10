// The pack studio offscreen against the fake service: the details, the assets with
// their uploads, and publishing, as the life login.
#include "commerce/content_api_service.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/pack_studio_screen.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_media.h"
#include "fake_service.h"
#include "fake_store.h"
#include "platform_doubles.h"
#include "router/navigator_model.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "../crypto/native_lib_support.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

const QString kPacks = QStringLiteral("/v1/content/packs");

class PackStudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service);
        life = registerNewAccount(*container);
        picker = std::make_shared<ScriptedFilePicker>();
        container->override(filePickerProviderKey, std::static_pointer_cast<FilePicker>(picker));
        nav.start(QStringLiteral("/store"));
    }

    PackStudioScreen *open()
    {
        pageKey = nav.pushPage([this](quint64 key) { return new PackStudioScreen(*container, &nav, key); });
        screen.reset(static_cast<PackStudioScreen *>(nav.makePushedPage(pageKey)));
        screen->resize(420, 860);
        screen->show();
        return screen.get();
    }
    // A draft of `type` named "곰", on the assets step.
    PackStudioScreen *openAtAssets(const QString &type)
    {
        PackStudioScreen *s = open();
        s->nameField()->setText(QStringLiteral("곰"));
        s->typeChip(type)->click();
        s->nextToAssetsButton()->click();
        EXPECT_TRUE(runUntil([s] { return s->step() == 1; }));
        return s;
    }
    FakeContentPack *draftOnService()
    {
        return screen && screen->draft() ? service.state<FakeContent>().byId(screen->draft()->packId) : nullptr;
    }
    qsizetype attachedOnService()
    {
        FakeContentPack *p = draftOnService();
        return p ? p->assets.size() : -1;
    }
    QString toast() const
    {
        VeltoToast *t = VeltoToast::current(screen.get());
        return t ? t->text() : QString();
    }
    static QList<PickedFile> files(const QStringList &names)
    {
        QList<PickedFile> out;
        for (const QString &n : names)
            out << ScriptedFilePicker::file(n, QByteArrayLiteral("\x89PNG-bytes-of-") + n.toUtf8());
        return out;
    }
    void savePicture(const char *name)
    {
        screen->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)));
    }

    FakeService service;
    std::unique_ptr<AppContainer> container;
    AuthSession life;
    std::shared_ptr<ScriptedFilePicker> picker;
    NavigatorModel nav;
    quint64 pageKey = 0;
    std::unique_ptr<PackStudioScreen> screen;
};

} // namespace

TEST_F(PackStudioTest, DetailsRefuseABlankNameAndCreateOneDraft)
{
    PackStudioScreen *s = open();
    EXPECT_EQ(s->closeButton()->accessibleName(), QStringLiteral("닫기"));
    EXPECT_FALSE(s->saveDraftButton()->isVisibleTo(s));
    s->nameField()->setText(QStringLiteral("   "));
    s->nextToAssetsButton()->click();
    EXPECT_EQ(toast(), commerce_text::nameRequired());
    savePicture("store_studio_details.png");

    // A failure keeps the step and lets the user try again.
    s->nameField()->setText(QStringLiteral("  손글씨  "));
    s->descriptionField()->setPlainText(QStringLiteral("   "));
    s->typeChip(content_wire::webtoon)->click();
    service.failNext("POST", kPacks, 500);
    s->nextToAssetsButton()->click();
    EXPECT_TRUE(s->isBusy());
    ASSERT_TRUE(runUntil([s] { return !s->isBusy(); }));
    EXPECT_EQ(s->step(), 0);
    EXPECT_EQ(toast(), commerce_text::createFailed(QStringLiteral("잠시 문제가 생겼어요. 곧 해결할게요.")));

    s->nextToAssetsButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->step() == 1; }));
    const QList<FakeRequest> creates = service.requestsTo("POST", kPacks);
    ASSERT_EQ(creates.size(), 2);
    EXPECT_EQ(creates.back().body, QByteArrayLiteral(R"({"name":"손글씨","content_type":"webtoon_static"})"));
    EXPECT_TRUE(s->saveDraftButton()->isVisibleTo(s));
    EXPECT_EQ(draftOnService()->ownerAccountId, life.accountId);
}

TEST_F(PackStudioTest, EachGlyphIsItsOwnAttachedEntry)
{
    PackStudioScreen *s = openAtAssets(content_wire::emoticon);
    EXPECT_FALSE(s->nextToPublishButton()->isEnabled());
    for (int i = 0; i < 2; ++i) {
        s->glyphField()->setText(QStringLiteral(" 🐣 "));
        s->addGlyphButton()->click();
        EXPECT_FALSE(s->nextToPublishButton()->isEnabled()); // while the request runs
        ASSERT_TRUE(runUntil([s, i] { return s->assets().size() == i + 1; }));
    }
    EXPECT_NE(s->assets()[0].key, s->assets()[1].key);
    EXPECT_TRUE(s->glyphField()->text().isEmpty());
    EXPECT_EQ(attachedOnService(), 2);
    // Attached: the service cannot take it back, so the tile offers no removal and says why.
    EXPECT_EQ(s->removeControl(s->assets()[0].key), nullptr);
    EXPECT_EQ(s->entryWidget(s->assets()[0].key)->accessibleDescription(), commerce_text::assetAttachedNote());

    service.failNext("POST", kPacks + QStringLiteral("/:id/assets"), 500);
    s->glyphField()->setText(QStringLiteral("🐻"));
    s->addGlyphButton()->click();
    ASSERT_TRUE(runUntil([s] { return !s->isBusy(); }));
    EXPECT_EQ(s->assets().size(), 2);
    EXPECT_EQ(s->glyphField()->text(), QStringLiteral("🐻"));
    EXPECT_TRUE(toast().startsWith(QStringLiteral("추가 실패: ")));
    savePicture("store_studio_assets_emoticon.png");
}

TEST_F(PackStudioTest, ImagesUploadInTurnAsTheLifeLoginUpToTheLimit)
{
    PackStudioScreen *s = openAtAssets(content_wire::webtoon);
    picker->selections << files({QStringLiteral("1.JPG"), QStringLiteral("2.webp"), QStringLiteral("3"),
                                 QStringLiteral("4.png"), QStringLiteral("5.png"), QStringLiteral("6.png"),
                                 QStringLiteral("7.png"), QStringLiteral("8.png")});
    // One file of the selection cannot be read: it is reported and the next is tried.
    picker->selections.first()[3] = ScriptedFilePicker::file(QStringLiteral("4.png"), {}, true);
    s->addFirstPageButton()->click();
    EXPECT_TRUE(picker->lastSeveral);
    ASSERT_TRUE(runUntil([s] { return !s->uploadingKey() && s->assets().size() == 7; }, 15000));
    EXPECT_EQ(toast(), commerce_text::uploadFailed(QStringLiteral("4.png")));
    EXPECT_EQ(attachedOnService(), 7);
    QStringList mimes;
    for (const FakeMediaObject &o : service.state<FakeMedia>().objects) {
        EXPECT_EQ(o.ownerAccountId, life.accountId);
        mimes << o.mime;
    }
    EXPECT_EQ(mimes.mid(0, 3),
              (QStringList{QStringLiteral("image/jpeg"), QStringLiteral("image/webp"), QStringLiteral("image/png")}));

    // Past the limit of ten pages the rest of a selection is dropped.
    QStringList many;
    for (int i = 0; i < 15; ++i)
        many << QStringLiteral("more%1.png").arg(i);
    picker->selections << files(many);
    s->addPageCard()->click();
    ASSERT_TRUE(runUntil([s] { return !s->uploadingKey() && s->assets().size() == 10; }, 15000));
    spin(50);
    EXPECT_EQ(attachedOnService(), 10);
    EXPECT_FALSE(s->addPageCard()->isEnabled());
    QSet<QString> keys;
    for (const auto &e : s->assets())
        keys.insert(e.key);
    EXPECT_EQ(keys.size(), 10);
    savePicture("store_studio_assets_webtoon.png");
}

TEST_F(PackStudioTest, AVideoRemovedWhileUploadingIsNeverAttached)
{
    PackStudioScreen *s = openAtAssets(content_wire::video);
    picker->selections << files({QStringLiteral("clip.GIF")});
    service.delayNext("POST", QStringLiteral("/v1/media/:id/finalize"), 400);
    s->pickVideoButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->assets().size() == 1; }));
    EXPECT_TRUE(s->isBusy());
    ASSERT_NE(s->removeControl(s->assets()[0].key), nullptr);
    s->removeVideoButton()->click();
    EXPECT_TRUE(s->assets().isEmpty());
    EXPECT_TRUE(s->pickVideoButton()->isVisibleTo(s));
    EXPECT_FALSE(s->pickVideoButton()->isEnabled());
    EXPECT_TRUE(s->uploadingRow()->isVisibleTo(s));
    ASSERT_TRUE(runUntil([s] { return !s->isBusy(); }));
    spin(50);
    EXPECT_TRUE(s->assets().isEmpty());
    EXPECT_EQ(attachedOnService(), 0);
    EXPECT_EQ(service.state<FakeMedia>().objects.first().mime, QStringLiteral("video/mp4"));

    // Kept this time: attached, with no removal left.
    picker->selections << files({QStringLiteral("clip.mp4")});
    s->pickVideoButton()->click();
    ASSERT_TRUE(runUntil([s] { return !s->assets().isEmpty() && s->assets()[0].attached; }));
    EXPECT_EQ(s->removeControl(s->assets()[0].key), nullptr);
    EXPECT_FALSE(s->removeVideoButton()->isVisibleTo(s));
    EXPECT_EQ(attachedOnService(), 1);
    savePicture("store_studio_assets_video.png");
}

TEST_F(PackStudioTest, APageRemovedWhileItsUploadRunsIsNeverAttached)
{
    // Two selections at once: the second names the uploading entry, so the first
    // one's card offers its removal while its upload still runs.
    PackStudioScreen *s = openAtAssets(content_wire::webtoon);
    service.delayNext("POST", QStringLiteral("/v1/media/:id/finalize"), 400, 2);
    picker->selections << files({QStringLiteral("a.png")}) << files({QStringLiteral("b.png")});
    s->addFirstPageButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->assets().size() == 1; }));
    const QString first = s->assets()[0].key;
    s->addPageCard()->click();
    ASSERT_TRUE(runUntil([s] { return s->assets().size() == 2; }));
    QAbstractButton *remove = s->removeControl(first);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("삭제: p.1"));
    remove->click();
    ASSERT_TRUE(runUntil([s] { return s->assets().size() == 1; }));
    ASSERT_TRUE(runUntil([s] { return !s->uploadingKey() && s->assets()[0].attached; }));
    spin(500);
    EXPECT_EQ(s->assets()[0].label, QStringLiteral("b.png"));
    EXPECT_EQ(attachedOnService(), 1);
    EXPECT_EQ(service.state<FakeMedia>().objects.size(), 2); // the removed one's upload is left unattached
}

TEST_F(PackStudioTest, PublishCountsWhatIsAttachedAndRefusesAnOversizedPrice)
{
    PackStudioScreen *s = openAtAssets(content_wire::emoticon);
    s->glyphField()->setText(QStringLiteral("🐣"));
    s->addGlyphButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->assets().size() == 1; }));
    // An image still on its way is not counted: it may never be attached.
    service.delayNext("POST", QStringLiteral("/v1/media/:id/finalize"), 500);
    picker->selections << files({QStringLiteral("late.png")});
    s->uploadImageButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->uploadingKey().has_value(); }));
    s->nextToPublishButton()->click();
    EXPECT_EQ(s->step(), 2);
    EXPECT_EQ(s->summaryName()->text(), QStringLiteral("곰"));
    EXPECT_EQ(s->summaryLine()->text(), QStringLiteral("이모티콘 · 1개"));
    ASSERT_TRUE(runUntil([s] { return !s->uploadingKey(); }));
    EXPECT_EQ(s->summaryLine()->text(), QStringLiteral("이모티콘 · 2개"));

    // 18+: a notice, and nothing can be sent until the rating is back to all.
    s->ratingAdultButton()->click();
    EXPECT_TRUE(s->calloutBox()->isVisibleTo(s));
    EXPECT_FALSE(s->publishButton()->isEnabled());
    savePicture("store_studio_publish_callout.png");
    s->switchToAllButton()->click();
    EXPECT_FALSE(s->calloutBox()->isVisibleTo(s));
    EXPECT_TRUE(s->publishButton()->isEnabled());

    s->priceField()->setText(QStringLiteral("99999999999999999999"));
    s->publishButton()->click();
    EXPECT_EQ(s->inlineErrorLabel()->text(), commerce_text::priceTooLarge());
    EXPECT_TRUE(s->inlineErrorBox()->isVisibleTo(s));
    EXPECT_EQ(service.countTo("PATCH", kPacks + QLatin1Char('/') + s->draft()->packId), 0);

    // A 500 shows the inline error and leaves the button usable.
    s->priceField()->setText(QString());
    service.failNext("PATCH", kPacks + QStringLiteral("/:id"), 500);
    s->publishButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->publishError().has_value(); }));
    EXPECT_EQ(s->inlineErrorLabel()->text(), commerce_text::publishFailed());
    EXPECT_TRUE(s->publishButton()->isEnabled());

    // A 403 turns to the 18+ notice with its second line.
    service.state<FakeContent>().publishForbidden = 1;
    s->publishButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->calloutShown(); }));
    EXPECT_EQ(s->rating(), PackStudioScreen::kRatingAdult);
    EXPECT_TRUE(s->ratingAdultButton()->isChecked());
    EXPECT_EQ(s->calloutError()->text(), commerce_text::publishForbidden());
    EXPECT_FALSE(s->inlineErrorBox()->isVisibleTo(s));
    EXPECT_FALSE(s->publishButton()->isEnabled());
    s->ratingAllButton()->click();
    EXPECT_FALSE(s->calloutShown());

    s->publishButton()->click();
    ASSERT_TRUE(runUntil([this] { return !nav.isPageOpen(pageKey); }));
    const QList<FakeRequest> patches = service.requestsTo("PATCH", kPacks + QLatin1Char('/') + s->draft()->packId);
    EXPECT_EQ(patches.back().body, QByteArrayLiteral(R"({"status":"published","price_krw":0,"rating":"all"})"));
    EXPECT_EQ(draftOnService()->pack.value("status", Json()), Json("published"));
}

TEST_F(PackStudioTest, AClosedStudioKeepsTheDraftAsTheCreatorLeftIt)
{
    // Closed while the draft is being made.
    PackStudioScreen *s = open();
    s->nameField()->setText(QStringLiteral("곰"));
    service.delayNext("POST", kPacks, 300);
    s->nextToAssetsButton()->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(s, &escape);
    EXPECT_FALSE(nav.isPageOpen(pageKey));
    screen.reset();
    ASSERT_TRUE(runUntil([this] { return service.countTo("POST", kPacks) == 1; }));
    spin(400);

    // Closed, or kept as a draft, while an image uploads: the creator left it listed,
    // so it still goes into the draft once the service has it.
    for (const bool asDraft : {false, true}) {
        s = openAtAssets(content_wire::emoticon);
        const QString packId = s->draft()->packId;
        picker->selections << files({QStringLiteral("a.png")});
        service.delayNext("POST", QStringLiteral("/v1/media/:id/finalize"), 300);
        s->uploadImageButton()->click();
        ASSERT_TRUE(runUntil([s] { return s->uploadingKey().has_value(); }));
        (asDraft ? static_cast<QAbstractButton *>(s->saveDraftButton()) : s->closeButton())->click();
        EXPECT_FALSE(nav.isPageOpen(pageKey));
        screen.reset();
        ASSERT_TRUE(runUntil([&] { return service.state<FakeContent>().byId(packId)->assets.size() == 1; }, 5000))
            << asDraft;
    }
}

TEST_F(PackStudioTest, AnUploadThatFailsAfterTheStudioClosedIsToldInItsWindow)
{
    QWidget window;
    window.resize(420, 860);
    window.show();
    PackStudioScreen *s = openAtAssets(content_wire::emoticon);
    s->setParent(&window);
    s->show();
    const QString packId = s->draft()->packId;
    picker->selections << files({QStringLiteral("곰.png")});
    service.delayNext("POST", QStringLiteral("/v1/media/:id/finalize"), 300);
    service.failNext("POST", kPacks + QStringLiteral("/:id/assets"), 500);
    s->uploadImageButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->uploadingKey().has_value(); }));
    s->closeButton()->click();
    screen.reset();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(&window) != nullptr; }, 5000));
    EXPECT_EQ(VeltoToast::current(&window)->text(),
              QStringLiteral("곰.png을 초안에 추가하지 못했어요. 다시 올려 주세요."));
    EXPECT_TRUE(service.state<FakeContent>().byId(packId)->assets.isEmpty());
}

TEST_F(PackStudioTest, InTheWorkSpaceEveryUploadIsTheLifeLogins)
{
    runTask(spaceSessionServiceProvider(*container)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    const QString work = spaceSessionServiceProvider(*container)->workSession()->accountId;
    ASSERT_NE(work, life.accountId);
    PackStudioScreen *s = openAtAssets(content_wire::webtoon);
    picker->selections << files({QStringLiteral("a.png"), QStringLiteral("b.jpg")});
    s->addFirstPageButton()->click();
    ASSERT_TRUE(runUntil([s] { return s->assets().size() == 2 && s->assets()[1].attached; }));
    EXPECT_EQ(draftOnService()->ownerAccountId, life.accountId);
    ASSERT_FALSE(service.state<FakeMedia>().objects.isEmpty());
    for (const FakeMediaObject &o : service.state<FakeMedia>().objects)
        EXPECT_EQ(o.ownerAccountId, life.accountId);
    for (const FakeContentAsset &a : draftOnService()->assets)
        EXPECT_EQ(a.mediaOwnerAccountId, life.accountId);
}

TEST(PackStudioMime, ByTheNamesEnding)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a.png", "image/png"},       {"a.WEBP", "image/webp"}, {"photo.JPG", "image/jpeg"}, {"x.jpeg", "image/jpeg"},
        {"a.GIF", "image/gif"},       {"v.Mp4", "video/mp4"},   {"noext", "image/png"},      {"a.tar.bmp", "image/png"},
        {"dir.v1/file", "image/png"}, {".png", "image/png"}};
    for (const auto &[name, mime] : cases)
        EXPECT_EQ(PackStudioScreen::guessMime(QString::fromUtf8(name)), QString::fromUtf8(mime)) << name;
}
