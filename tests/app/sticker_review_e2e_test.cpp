// A creator's sticker pack waits for review and is in nobody's store; a staff
// reviewer opens the review console from the profile and approves it, and another
// person's store then lists it among its recommended stickers.
#include "admin/ui/moderation_console_screen.h"
#include "app/composition_root.h"
#include "app/ui/navigator_view.h"
#include "commerce/ui/store_lists.h"
#include "commerce/ui/store_screen.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_screen.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/widgets/velto_toast.h"

#include "../crypto/native_lib_support.h"
#include "navigated_person.h"
#include "fake_account.h"
#include "fake_moderation.h"
#include "fake_service.h"
#include "fake_staff.h"
#include "fake_store.h"
#include "run_task.h"
#include "test_container.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

namespace {

using Reviewer = NavigatedPerson;

class StickerReviewE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
    }
    void join(Reviewer &p, bool staff, const QString &start) { joinNavigated(service, p, staff, start); }
    static bool storeLists(Reviewer &p, const QString &packId)
    {
        auto *store = current<StoreScreen>(p);
        if (!store)
            return false;
        for (const StorePack &pack : store->storeTab()->recommendedModel()->packs())
            if (pack.packId == packId)
                return true;
        return false;
    }

    FakeService service;
};

} // namespace

TEST_F(StickerReviewE2eTest, AnApprovedPackAppearsInAnotherPersonsStore)
{
    Reviewer staff, shopper;
    join(staff, true, QStringLiteral("/profile"));
    service.state<FakeStaff>().grant(staff.login.accountId, QStringLiteral("moderator_ugc"));
    addFakeStickerPack(
        service,
        parseJson(QByteArrayLiteral(
            R"({"pack_id":"pack-new","name":"새 팩","code":"NEW","price_krw":0,"status":"pending_review"})")),
        parseJson(QByteArrayLiteral(R"([{"sticker_id":"n1","glyph":"🐶"}])")), QStringLiteral("creator-9"));

    // Before the review nobody's store has it.
    join(shopper, false, QStringLiteral("/store"));
    ASSERT_NE(current<StoreScreen>(shopper), nullptr);
    runUntil([&] { return !current<StoreScreen>(shopper)->storeTab()->recommendedModel()->packs().isEmpty(); }, 1000);
    EXPECT_FALSE(storeLists(shopper, QStringLiteral("pack-new")));

    // The reviewer reaches the console from the profile's admin row.
    auto *profile = current<ProfileScreen>(staff);
    ASSERT_NE(profile, nullptr);
    TileRow *row = nullptr;
    ASSERT_TRUE(runUntil([&] { return (row = profile->entry(ptext::entryAdmin)) != nullptr; }));
    row->activate();
    auto *console = current<ModerationConsoleScreen>(staff);
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(runUntil([&] { return console->view() == ModerationConsoleScreen::View::List; }));
    ASSERT_EQ(console->model()->items().first().packId, QStringLiteral("pack-new"));
    console->trigger(0, ReviewCardDelegate::Approve);
    ASSERT_TRUE(runUntil([&] { return console->view() == ModerationConsoleScreen::View::Empty; }));
    VeltoToast *toast = VeltoToast::current(staff.window.get());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("승인했어요. 상점에 노출됩니다."));
    // The decision is in the staff audit log.
    ASSERT_FALSE(service.state<FakeStaff>().audit.isEmpty());
    EXPECT_EQ(service.state<FakeStaff>().audit.last().action, QStringLiteral("moderation.sticker_pack.approved"));

    // The shopper's store, pulled down, lists it.
    current<StoreScreen>(shopper)->storeTab()->refresh();
    EXPECT_TRUE(runUntil([&] { return storeLists(shopper, QStringLiteral("pack-new")); }));
}
