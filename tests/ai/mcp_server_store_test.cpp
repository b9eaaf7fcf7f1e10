// The MCP server entries and their sign-in credentials, over the in-memory
// credential store; the check that refuses the service's own domain.
#include "ai/ai_store_providers.h"
#include "ai/mcp_server_store.h"
#include "ai/oauth_pkce_service.h"
#include "ai/stored_list.h"
#include "run_task.h"
#include "test_container.h"

#include <gtest/gtest.h>

using namespace velto;
using velto::test::RecordingReporter;
using velto::test::runTask;

namespace {

// Builds a remote entry whose label is its id and which has no port, so each add() below differs
// only in id and url.
McpServerConfig remoteServer(const QString &id, const QString &url)
{
    return {.id = id, .label = id, .kind = McpServerKind::remote, .url = url, .port = std::nullopt};
}

} // namespace

// Each case parses an object and writes it back. The written form always puts the keys in the
// order id, label, kind, then url or port only when present.
TEST(McpServerConfig, ReadsAbsentKeysAsTheirDefaultsAndWritesInOrder)
{
    // Pairs an input object with the exact text toJson must give back after fromJson.
    const struct {
        const char *json;
        const char *written;
    } cases[] = {
        {R"({"id":"a"})", R"({"id":"a","label":"a","kind":"remote"})"},
        {R"({"id":"a","label":null,"kind":"LOOPBACK","url":null,"port":null})",
         R"({"id":"a","label":"a","kind":"remote"})"},
        {R"({"port":8765.9,"kind":"loopback","id":"b","label":"도구"})",
         R"({"id":"b","label":"도구","kind":"loopback","port":8765})"},
        {R"({"id":"c","label":"x","kind":"remote","url":"https://tools.example/mcp","extra":1})",
         R"({"id":"c","label":"x","kind":"remote","url":"https://tools.example/mcp"})"},
    };
    // The cases show the read rules. An absent or null label falls back to the id. An absent or
    // null kind reads as remote, and so does the string "LOOPBACK", since kind is matched
    // case-sensitively. A fractional port such as 8765.9 is cut to 8765. Unknown keys like "extra"
    // are dropped.
    for (const auto &c : cases)
        EXPECT_EQ(dumpJson(McpServerConfig::fromJson(Json::parse(c.json)).toJson()), c.written) << c.json;

    // Each of these must throw FormatError: a missing, null or non-string id; a non-string label,
    // kind or url; a string port; a non-object root. A kind of 0 throws while an unknown kind
    // string does not, so the type is checked before the value.
    for (const char *bad : {R"({})", R"({"id":null})", R"({"id":5})", R"({"id":"a","label":1})",
                            R"({"id":"a","kind":0})", R"({"id":"a","url":[]})", R"({"id":"a","port":"80"})", "1"})
        EXPECT_THROW(McpServerConfig::fromJson(Json::parse(bad)), FormatError) << bad;
    // newId only prefixes "mcp_" to the number it is given: 1765650000123456 becomes
    // "mcp_1765650000123456".
    EXPECT_EQ(McpServerConfig::newId(1765650000123456), "mcp_1765650000123456");
}

TEST(McpServerStore, AddReplacesByIdAtTheEndAndRemoveAlwaysSaves)
{
    auto keys = std::make_shared<InMemoryCredentialStore>();
    auto reporter = std::make_shared<RecordingReporter>();
    // The reporter records any damage the store meets. This test expects none.
    McpServerStore store(keys, reporter);
    EXPECT_TRUE(runTask(store.list()).isEmpty());
    // A stored empty string reads as an empty list, like an absent key, and is not reported.
    keys->poke(McpServerStore::storageKey(), QString());
    EXPECT_TRUE(runTask(store.list()).isEmpty());

    // The first add writes the whole list as a JSON array under storageKey, with url written and
    // port omitted.
    runTask(store.add(remoteServer("one", "https://a.example")));
    EXPECT_EQ(keys->peek(McpServerStore::storageKey()),
              R"([{"id":"one","label":"one","kind":"remote","url":"https://a.example"}])");
    runTask(
        store.add({.id = "two", .label = "로컬", .kind = McpServerKind::loopback, .url = std::nullopt, .port = 8765}));
    // Adding an id that already exists drops the old entry and appends the new one. The order
    // becomes "two", "one", with the second url.
    runTask(store.add(remoteServer("one", "https://b.example")));
    QList<McpServerConfig> listed = runTask(store.list());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, "two");
    EXPECT_EQ(listed[0].port, 8765);
    EXPECT_EQ(listed[1].url, "https://b.example");

    runTask(store.remove("one"));
    // Removing an unknown id does not throw. The remaining list is unchanged.
    runTask(store.remove("none"));
    listed = runTask(store.list());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, "two");
    // No step above, including the empty-string read and the unknown removal, produced a report.
    EXPECT_TRUE(reporter->entries.isEmpty());
}

TEST(McpServerStore, UnreadableEntriesAreSkippedAndTheDamagedListKeptAside)
{
    auto keys = std::make_shared<InMemoryCredentialStore>();
    auto reporter = std::make_shared<RecordingReporter>();
    McpServerStore store(keys, reporter);
    const QString key = McpServerStore::storageKey();

    // A number beside an entry with only its id: one entry, named by its id, remote.
    keys->poke(key, R"([1,{"id":"x"}])");
    // The bare number is skipped, and the object with only an id is still read using the defaults.
    QList<McpServerConfig> listed = runTask(store.list());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].label, "x");
    EXPECT_EQ(listed[0].kind, McpServerKind::remote);

    // One entry with a mistyped field no longer empties the list, nor does the next
    // add write only its own change.
    const QString stored = R"([{"id":"keep","url":"https://k.example"},{"id":"bad","port":"80"}])";
    keys->poke(key, stored);
    // The entry whose port is a string is skipped, so only "keep" is listed.
    ASSERT_EQ(runTask(store.list()).size(), 1);
    // The add writes the readable entries plus the new one, not the new one alone. The skipped
    // entry is not written back.
    runTask(store.add(remoteServer("new", "https://n.example")));
    listed = runTask(store.list());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, "keep");
    // Before the rewrite, the damaged text is kept verbatim under the side key, so the dropped
    // entry can still be recovered.
    EXPECT_EQ(keys->peek(storedListSideKey(key)), stored);

    // A root that is an object rather than an array reads as an empty list.
    keys->poke(key, R"({"servers":[]})");
    EXPECT_TRUE(runTask(store.list()).isEmpty());
    // Removing from that empty reading writes "[]". The side key now holds the object text, in
    // place of the earlier copy.
    runTask(store.remove("keep"));
    EXPECT_EQ(keys->peek(storedListSideKey(key)), R"({"servers":[]})");
    EXPECT_EQ(keys->peek(key), "[]");
    // The number, the mistyped entry and the object root were each met above. The check is only a
    // lower bound because the exact count of reports is not fixed here.
    EXPECT_GE(reporter->entries.size(), 3);
}

TEST(McpServerStore, TheServicesOwnDomainIsRefusedInAnyCaseAndBelowIt)
{
    // Pairs a host with whether it must be refused against the service domain passed below.
    const struct {
        const char *host;
        bool refused;
    } cases[] = {
        {"velto.app", true},  {"VELTO.APP", true},      {"api.velto.app", true},   {"a.b.Velto.App", true},
        {"velto.app.", true}, {"myvelto.app", false},   {"velto.app.evil", false}, {"elto.app", false},
        {"", false},          {"tools.example", false},
    };
    // A host is refused when it equals the domain ignoring case, when it is any subdomain, or when
    // it has a trailing dot. Lookalikes that only share letters, a host continuing past the
    // domain, an empty host, and unrelated hosts pass.
    for (const auto &c : cases)
        EXPECT_EQ(isVeltoMcpHost(QString::fromUtf8(c.host), QStringLiteral("velto.app")), c.refused) << c.host;
    // An empty service domain refuses nothing, even the domain's own name.
    EXPECT_FALSE(isVeltoMcpHost(QStringLiteral("velto.app"), QString()));

    // Through the container: the host of the service's API.
    velto::test::FakeService service;
    ASSERT_TRUE(service.start());
    auto c = velto::test::makeTestContainer(service);
    EXPECT_TRUE(isVeltoMcpHost(*c, QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(isVeltoMcpHost(*c, QStringLiteral("tools.example")));
}

TEST(OAuthPkceService, ConnectedOnlyWithANonEmptyCredentialAndRevokeDeletesIt)
{
    auto keys = std::make_shared<InMemoryCredentialStore>();
    OAuthPkceService oauth(keys);
    // The refresh credential of a server is kept under "cred::mcp::work::" followed by its id.
    EXPECT_EQ(OAuthPkceService::refreshKey("mcp_1"), "cred::mcp::work::mcp_1");
    EXPECT_FALSE(runTask(oauth.isConnected("mcp_1")));
    keys->poke("cred::mcp::work::mcp_1", QString());
    // A stored but empty credential still counts as not connected.
    EXPECT_FALSE(runTask(oauth.isConnected("mcp_1")));
    keys->poke("cred::mcp::work::mcp_1", "refresh");
    EXPECT_TRUE(runTask(oauth.isConnected("mcp_1")));
    runTask(oauth.revoke("mcp_1"));
    // revoke deletes the key rather than blanking it.
    EXPECT_FALSE(keys->peek("cred::mcp::work::mcp_1"));
    EXPECT_FALSE(runTask(oauth.isConnected("mcp_1")));
    // Revoking again, with nothing stored, must not throw.
    runTask(oauth.revoke("mcp_1"));
}
