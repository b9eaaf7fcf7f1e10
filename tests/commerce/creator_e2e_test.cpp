// Two clients through one fake service: A makes and publishes a pack in the studio,
// B finds it among the latest packs and reports it.
#include "commerce/content_api_service.h"
#include "commerce/content_providers.h"
#include "commerce/ui/pack_studio_screen.h"
#include "fake_service.h"
#include "fake_store.h"
#include "platform_doubles.h"
#include "router/navigator_model.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "ui/widgets/velto_busy_button.h"
#include "../crypto/native_lib_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(CreatorEndToEnd, APackPublishedInTheStudioIsFoundAndReportedByAnother)
{
    ensureCoreLibInstance();
    FakeService service;
    ASSERT_TRUE(service.start());
    auto a = makeTestContainer(service);
    const AuthSession creator = registerNewAccount(*a);
    auto b = makeTestContainer(service);
    const AuthSession reader = registerNewAccount(*b);
    auto picker = std::make_shared<ScriptedFilePicker>();
    a->override(filePickerProviderKey, std::static_pointer_cast<FilePicker>(picker));

    // A: details, two glyphs and an uploaded image, then publish.
    NavigatorModel nav;
    nav.start(QStringLiteral("/store"));
    const quint64 key = nav.pushPage([&](quint64 k) { return new PackStudioScreen(*a, &nav, k); });
    std::unique_ptr<PackStudioScreen> studio(static_cast<PackStudioScreen *>(nav.makePushedPage(key)));
    studio->show();
    studio->nameField()->setText(QStringLiteral("병아리 친구들"));
    studio->nextToAssetsButton()->click();
    ASSERT_TRUE(runUntil([&] { return studio->step() == 1; }));
    for (const QString &glyph : {QStringLiteral("🐣"), QStringLiteral("🐥")}) {
        studio->glyphField()->setText(glyph);
        studio->addGlyphButton()->click();
        ASSERT_TRUE(runUntil([&] { return !studio->isBusy(); }));
    }
    picker->selections << QList<PickedFile>{ScriptedFilePicker::file(QStringLiteral("chick.png"), fakeCoverPng())};
    studio->uploadImageButton()->click();
    ASSERT_TRUE(runUntil([&] { return studio->assets().size() == 3 && studio->assets()[2].attached; }));
    studio->nextToPublishButton()->click();
    studio->publishButton()->click();
    ASSERT_TRUE(runUntil([&] { return !nav.isPageOpen(key); }));
    const QString packId = studio->draft()->packId;
    studio.reset();

    // B: the latest list shows it; B reports it.
    LatestPacksNotifier &latest = latestContentPacksProvider(*b);
    latest.value();
    runTask(latest.settled());
    ASSERT_TRUE(latest.value().hasValue());
    const QList<ContentPack> &items = latest.value().value->items;
    const auto found =
        std::find_if(items.cbegin(), items.cend(), [&](const ContentPack &p) { return p.packId == packId; });
    ASSERT_NE(found, items.cend());
    EXPECT_EQ(found->name, QStringLiteral("병아리 친구들"));
    const ContentPackDetail detail = runTask(contentApiServiceProvider(*b)->getContentPackDetail(packId));
    EXPECT_EQ(detail.assets.size(), 3);
    runTask(contentApiServiceProvider(*b)->reportPack(packId, QStringLiteral("spam"), std::nullopt));
    const QList<FakeContentReport> &reports = service.state<FakeContent>().reports;
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].accountId, reader.accountId);
    EXPECT_EQ(reports[0].packId, packId);
    EXPECT_NE(reports[0].accountId, creator.accountId);
}
