// Two clients through one fake service: A makes and publishes a pack in the studio,
// B finds it in the store's latest list and reports it.
#include "commerce/content_api_service.h"
#include "commerce/ui/pack_studio_screen.h"
#include "commerce/ui/store_lists.h"
#include "commerce/ui/store_screen.h"
#include "commerce/ui/store_sheets.h"
#include "fake_service.h"
#include "fake_store.h"
#include "platform_doubles.h"
#include "router/navigator_model.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "../crypto/native_lib_support.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// The content of the open sheet of `window` that is a T, once one is.
template <class T>
T *openSheetContent(QWidget &window)
{
    T *content = nullptr;
    runUntil([&] {
        for (auto *sheet : window.findChildren<VeltoBottomSheet *>(QString(), Qt::FindDirectChildrenOnly))
            if (sheet->isOpen() && qobject_cast<T *>(sheet->content()))
                content = qobject_cast<T *>(sheet->content());
        return content != nullptr;
    });
    return content;
}

} // namespace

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

    // B: the store's latest list shows it; B opens it and reports it.
    QWidget window;
    window.resize(420, 860);
    window.show();
    auto *store = new StoreScreen(*b, nullptr, &window);
    store->resize(window.size());
    store->show();
    const auto row = [&] {
        const QList<ContentPack> &packs = store->storeTab()->latestModel()->packs();
        for (qsizetype i = 0; i < packs.size(); ++i)
            if (packs[i].packId == packId)
                return int(i);
        return -1;
    };
    ASSERT_TRUE(runUntil([&] { return row() >= 0; }));
    EXPECT_EQ(store->storeTab()->latestModel()->packs()[row()].name, QStringLiteral("병아리 친구들"));
    QListView *list = store->storeTab()->latestList();
    list->scrollTo(list->model()->index(row(), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row(), 0)).center());
    auto *detail = openSheetContent<ContentPackDetailSheet>(window);
    ASSERT_TRUE(detail && runUntil([&] { return detail->menuButton() != nullptr; }));
    detail->openReport();
    auto *report = openSheetContent<PackReportSheet>(window);
    ASSERT_TRUE(report);
    report->reasonButton(2)->click();
    report->submitButton()->click();
    const QList<FakeContentReport> &reports = service.state<FakeContent>().reports;
    ASSERT_TRUE(runUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0].accountId, reader.accountId);
    EXPECT_EQ(reports[0].packId, packId);
    EXPECT_NE(reports[0].accountId, creator.accountId);
    // What B saw is what A made: two glyphs and the uploaded image.
    const FakeContentPack *made = service.state<FakeContent>().byId(packId);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->assets.size(), 3);
    EXPECT_EQ(made->assets[2].mediaOwnerAccountId, creator.accountId);
    delete store;
}
