// The MCP servers screen reached by its route: the first visit, the add dialog's
// checks, rows read from a partly damaged stored list, removal taking the stored
// credential with it, and a sign-in that only ever asks for consent.
#include "ai/ai_module.h"
#include "ai/mcp_server_store.h"
#include "ai/oauth_pkce_service.h"
#include "ai/ui/mcp_add_server_dialog.h"
#include "ai/ui/mcp_server_settings_screen.h"
#include "fake_service.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "run_task.h"
#include "test_container.h"
#include "ui/l10n/korean_particles.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"
#include "widget_texts.h"
#include "work/ui/wp_skeleton_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Runs the screen over a started fake service and a container that shares this fixture's
// credential store. Tests can then seed and read what the screen sees. The navigator starts at the
// AI page so the settings route is pushed on top of it.
class McpSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // The same credential store is handed to the container, so writes made through store() are
        // the ones the screen reads.
        container = makeTestContainer(service, {.credentials = credentials});
        registerAiScreens(registry);
        nav.start(QStringLiteral("/work/ai"));
    }
    // Pushes the settings route and builds its widget through the registry from the current page's
    // match. A wrong type is recorded as a failure and gives null.
    std::unique_ptr<McpServerSettingsScreen> open()
    {
        nav.push(QStringLiteral("/work/ai/mcp-settings"));
        std::unique_ptr<QWidget> made(registry.create(*container, nav, nav.currentPage()->match));
        auto *screen = qobject_cast<McpServerSettingsScreen *>(made.get());
        EXPECT_NE(screen, nullptr);
        if (!screen)
            return nullptr;
        // Ownership moves from the untyped pointer into the typed one. The cast is sound because
        // qobject_cast above confirmed the type.
        std::unique_ptr<McpServerSettingsScreen> out(static_cast<McpServerSettingsScreen *>(made.release()));
        out->resize(480, 800);
        // The screen is shown so visibility checks and grabs work. A fixed size keeps its layout
        // the same on every run.
        out->show();
        // Waits for the first load to finish, so callers see the stored rows at once.
        EXPECT_TRUE(runUntil([&] { return !out->isLoading(); }));
        return out;
    }
    // Writes raw text under the storage key, bypassing McpServerStore, so damaged lists can be
    // seeded.
    void store(const char *json) { runTask(credentials->write(McpServerStore::storageKey(), QString::fromUtf8(json))); }
    // Reads back through a fresh store, so the result reflects what was persisted rather than the
    // screen's model.
    QList<McpServerConfig> stored() { return runTask(McpServerStore(credentials).list()); }
    // Opens the add dialog and fills it in.
    McpAddServerDialog *fill(McpServerSettingsScreen &screen, McpServerKind kind, const QString &name,
                             const QString &address)
    {
        // An already open dialog is reused, so filling it again in a loop does not open a second
        // one.
        if (!McpAddServerDialog::current(&screen))
            screen.addButton()->click();
        McpAddServerDialog *d = McpAddServerDialog::current(&screen);
        EXPECT_NE(d, nullptr);
        if (!d)
            return nullptr;
        (kind == McpServerKind::remote ? d->remoteChoice() : d->loopbackChoice())->click();
        d->nameField()->setText(name);
        d->addressField()->setText(address);
        return d;
    }
    // Reports whether the screen emitted refreshed after act. The connection is made before act,
    // so a signal sent during act is not missed. It returns false if runUntil gives up waiting.
    bool refreshedAfter(McpServerSettingsScreen &screen, const std::function<void()> &act)
    {
        bool done = false;
        QObject::connect(&screen, &McpServerSettingsScreen::refreshed, &screen, [&done] { done = true; });
        act();
        return runUntil([&] { return done; });
    }

    // Members are destroyed in reverse order. The navigator, registry and container therefore go
    // before the credential store and the fake service they use.
    FakeService service;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::unique_ptr<AppContainer> container;
    ScreenRegistry registry;
    NavigatorModel nav;
};

} // namespace

TEST_F(McpSettingsTest, FirstVisitShowsTheIntroAndAnAddedServerIsStoredAlone)
{
    auto screen = open();
    ASSERT_TRUE(screen);
    // On a first visit with nothing stored, the intro text and the empty-list text are both
    // visible, along with the add button.
    const QStringList texts = visibleTexts(screen.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("내 기기에서, 내 도구로")));
    EXPECT_TRUE(texts.contains(QStringLiteral("아직 연결된 MCP 서버가 없어요.")));
    EXPECT_TRUE(screen->addButton()->isVisible());

    // The name and the port carry spaces around them, to show the dialog trims both before
    // storing.
    McpAddServerDialog *d =
        fill(*screen, McpServerKind::loopback, QStringLiteral("  My tools "), QStringLiteral(" 8765 "));
    ASSERT_TRUE(d);
    // The add is asynchronous. Waiting for refreshed ensures the store has been written before it
    // is read back.
    ASSERT_TRUE(refreshedAfter(*screen, [d] { d->addButton()->click(); }));
    const QList<McpServerConfig> entries = stored();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].label, "My tools");
    EXPECT_EQ(entries[0].kind, McpServerKind::loopback);
    // A loopback entry keeps only a port. Its url stays unset.
    EXPECT_EQ(entries[0].port, 8765);
    EXPECT_EQ(entries[0].url, std::nullopt);
    // The id comes from McpServerConfig::newId, so it carries the "mcp_" prefix.
    EXPECT_TRUE(entries[0].id.startsWith(QLatin1String("mcp_")));
    ASSERT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->model()->index(0).data(McpServerListModel::AddressRole), "127.0.0.1:8765");
    EXPECT_FALSE(screen->emptyLabel()->isVisible());
    // A server on this computer has no sign-in.
    EXPECT_EQ(screen->signInButton(0), nullptr);
    // The toast appears after the refresh, so the test waits for it before reading its text.
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), "My tools 추가됐어요.");
}

TEST_F(McpSettingsTest, TheAddDialogChecksItsFieldsInOrder)
{
    auto screen = open();
    ASSERT_TRUE(screen);
    const auto remote = McpServerKind::remote;
    const auto local = McpServerKind::loopback;
    const struct {
        McpServerKind kind;
        const char *name;
        const char *address;
        const char *error; // null: accepted
    } cases[] = {
        {remote, "  ", "https://tools.example", "이름을 입력해 주세요."},
        {remote, "a", " ", "HTTPS 주소를 입력해 주세요."},
        {local, "a", "", "포트를 입력해 주세요."},
        {remote, "a", "http://tools.example", "HTTPS 주소여야 해요."},
        {remote, "a", "https://", "HTTPS 주소여야 해요."},
        {remote, "a", "tools.example", "HTTPS 주소여야 해요."},
        // The service's own host (the test service runs on the loopback address).
        {remote, "a", "https://127.0.0.1:9/mcp", "VELTO 주소는 MCP 서버로 등록할 수 없어요."},
        {local, "a", "0", "1–65535 사이 포트를 입력해 주세요."},
        {local, "a", "65536", "1–65535 사이 포트를 입력해 주세요."},
        {local, "a", "80x", "1–65535 사이 포트를 입력해 주세요."},
        {local, "a", "1", nullptr},
        {local, "a", "65535", nullptr},
        {remote, "a", "HTTPS://Tools.Example/mcp", nullptr},
    };
    for (const auto &c : cases) {
        // fill reuses the dialog left open by the previous case, so every case runs in one dialog.
        McpAddServerDialog *d = fill(*screen, c.kind, QString::fromUtf8(c.name), QString::fromUtf8(c.address));
        ASSERT_TRUE(d);
        // check() returns the entry or nullopt and sets the error line. It stores nothing, as the
        // empty store at the end shows.
        const std::optional<McpServerConfig> entry = d->check();
        if (c.error) {
            EXPECT_FALSE(entry) << c.address;
            EXPECT_EQ(d->errorLabel()->text(), QString::fromUtf8(c.error)) << c.address;
            EXPECT_TRUE(d->errorLabel()->isVisibleTo(d));
        } else {
            ASSERT_TRUE(entry) << c.address;
            EXPECT_EQ(entry->kind, c.kind);
            EXPECT_FALSE(d->errorLabel()->isVisibleTo(d));
        }
    }
    // Typing keeps the error line; changing the kind clears it, and so does cancelling.
    McpAddServerDialog *d = fill(*screen, McpServerKind::remote, QStringLiteral("a"), QStringLiteral("ftp://x"));
    // The add button runs the same check, so the refused ftp address shows the https message.
    d->addButton()->click();
    EXPECT_EQ(d->errorLabel()->text(), "HTTPS 주소여야 해요.");
    // Typing into the field leaves the error shown. Only a kind change or closing the dialog
    // clears it.
    QTest::keyClicks(d->addressField(), QStringLiteral("y"));
    EXPECT_TRUE(d->errorLabel()->isVisibleTo(d));
    EXPECT_EQ(d->addressLabel()->text(), "HTTPS 주소");
    d->loopbackChoice()->click();
    EXPECT_FALSE(d->errorLabel()->isVisibleTo(d));
    EXPECT_EQ(d->addressLabel()->text(), "포트");
    // Saves a picture of the dialog beside the test binary. The assertion is only that the save
    // succeeded.
    EXPECT_TRUE(
        d->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ai_mcp_add_dialog.png"))));
    d->cancelButton()->click();
    // The dialog closes after the cancel click rather than during it, so the test waits for it to
    // go.
    EXPECT_TRUE(runUntil([&] { return McpAddServerDialog::current(screen.get()) == nullptr; }));
    // Neither the checked cases nor the refused add wrote anything.
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(McpSettingsTest, ADamagedListKeepsItsReadableEntriesAndRowsFollowTheirCredentials)
{
    // The bare number is skipped. "a" has only an id, "b" is remote with a url, and "c" is
    // loopback.
    store(R"([1, {"id":"a"}, {"id":"b","kind":"remote","url":"https://b.example/mcp"},
              {"id":"c","kind":"loopback","port":7000}])");
    // Storing a credential under b's refresh key is what makes b's row read as connected.
    runTask(credentials->write(OAuthPkceService::refreshKey(QStringLiteral("b")), QStringLiteral("token")));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->model()->rowCount(), 3);
    EXPECT_EQ(screen->model()->index(0).data(Qt::DisplayRole), "a");
    EXPECT_EQ(screen->model()->index(0).data(McpServerListModel::KindRole).toInt(), int(McpServerKind::remote));
    // An entry read with defaults has no url, so its address shows as an empty string.
    EXPECT_EQ(screen->model()->index(0).data(McpServerListModel::AddressRole), "");
    // The accessible text joins label, address and sign-in state with ", ", so an empty address
    // leaves ", , " in the middle.
    EXPECT_EQ(screen->model()->index(0).data(Qt::AccessibleTextRole), "a, , OAuth 미연결");
    // Remote rows get a sign-in button. Its text depends on whether a credential is stored. The
    // loopback row has none.
    ASSERT_TRUE(screen->signInButton(0));
    EXPECT_EQ(screen->signInButton(0)->text(), "OAuth 연결");
    ASSERT_TRUE(screen->signInButton(1));
    EXPECT_EQ(screen->signInButton(1)->text(), "연결 해제");
    EXPECT_TRUE(screen->model()->index(1).data(McpServerListModel::ConnectedRole).toBool());
    EXPECT_EQ(screen->signInButton(2), nullptr);
    // Every row, loopback included, has a remove button.
    ASSERT_TRUE(screen->removeButton(2));
    EXPECT_EQ(screen->removeButton(2)->toolTip(), "해제");
    EXPECT_TRUE(screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ai_mcp_settings.png"))));

    // Signing out deletes the kept credential.
    ASSERT_TRUE(refreshedAfter(*screen, [&] { screen->signInButton(1)->click(); }));
    EXPECT_EQ(runTask(credentials->read(OAuthPkceService::refreshKey(QStringLiteral("b")))), std::nullopt);
    EXPECT_EQ(screen->signInButton(1)->text(), "OAuth 연결");

    // Removing at once, without asking, and the credential goes with the server.
    runTask(credentials->write(OAuthPkceService::refreshKey(QStringLiteral("b")), QStringLiteral("token")));
    // A single click removes the row with no confirmation step.
    ASSERT_TRUE(refreshedAfter(*screen, [&] { screen->removeButton(1)->click(); }));
    EXPECT_EQ(runTask(credentials->read(OAuthPkceService::refreshKey(QStringLiteral("b")))), std::nullopt);
    QStringList ids;
    for (const McpServerConfig &e : stored())
        ids << e.id;
    // The remaining entries keep their stored order.
    EXPECT_EQ(ids, QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(screen->model()->rowCount(), 2);
}

TEST_F(McpSettingsTest, SigningInOnlyAsksForConsentAndContactsNoServer)
{
    store(R"([{"id":"r","label":"Remote","kind":"remote","url":"https://r.example/mcp"}])");
    auto screen = open();
    ASSERT_TRUE(screen);
    // The fake service's request count is taken now, to show sign-in sends nothing to it.
    const int requestsBefore = int(service.requests().size());

    // Cancelling the sheet does nothing.
    screen->signInButton(0)->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen.get()) != nullptr; }));
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen.get());
    // The sheet names the server's label and its url, which is joined to the Korean particle
    // chosen for that url.
    EXPECT_TRUE(visibleTexts(sheet).contains(QStringLiteral("Remote 연결")));
    EXPECT_TRUE(visibleTexts(sheet).contains(
        QStringLiteral("이 기기에서 ") +
        withKoreanParticle(QStringLiteral("https://r.example/mcp"), KoreanParticle::Direction) +
        QStringLiteral(" 직접 인증해요(PKCE). 토큰은 이 기기의 보안 저장소에만 저장되고 VELTO로는 전송되지 않아요. "
                       "연결은 언제든 해제할 수 있어요.")));
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen.get()) == nullptr; }));
    // Gives a late toast time to appear before asserting that none did.
    spin(20);
    EXPECT_EQ(VeltoToast::current(screen.get()), nullptr);

    // Agreeing confirms and changes nothing stored.
    screen->signInButton(0)->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen.get()) != nullptr; }));
    // The agree button is found by its text among the sheet's buttons. If several match, the last
    // one wins.
    QPushButton *agree = nullptr;
    for (QPushButton *b : VeltoBottomSheet::current(screen.get())->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("동의하고 연결"))
            agree = b;
    ASSERT_TRUE(agree);
    // Agreeing triggers a refresh and a confirming toast.
    ASSERT_TRUE(refreshedAfter(*screen, [agree] { agree->click(); }));
    ASSERT_TRUE(VeltoToast::current(screen.get()));
    EXPECT_EQ(VeltoToast::current(screen.get())->text(),
              "동의했어요. 서버가 OAuth를 요구하면 이 기기에서 직접 인증하고, 토큰은 기기에만 보관돼요.");
    // The toast stays up for 4000 ms.
    EXPECT_EQ(VeltoToast::current(screen.get())->duration(), std::chrono::milliseconds(4000));
    // The button still reads as not connected and no credential was stored. Agreeing only records
    // consent.
    EXPECT_EQ(screen->signInButton(0)->text(), "OAuth 연결");
    EXPECT_EQ(runTask(credentials->read(OAuthPkceService::refreshKey(QStringLiteral("r")))), std::nullopt);
    // The request count is unchanged, so agreeing contacted neither the fake service nor the
    // server.
    EXPECT_EQ(int(service.requests().size()), requestsBefore);
}
