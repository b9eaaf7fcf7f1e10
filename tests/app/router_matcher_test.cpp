/*
 * Tests that route matching resolves a location string into a matched chain, a screen, arguments
 * and a shell position, all checked against the app route table. The helpers walk the table
 * depth-first, taking top-level routes and the branches of each shell, so every RouteDef can be
 * checked for reachability and for pointer identity with what matchLocation returns. Table-driven
 * cases cover several kinds of input: path parameters, query values, defaults used when the query
 * lacks a key, and record-typed extra values with their fallback screens. Further cases cover
 * shell branch indexes and the error-page result for locations that match nothing.
 */
#include "router/route_matcher.h"
#include "utf8.h"
#include "router_test_records.h"

#include <gtest/gtest.h>

using namespace velto;
using velto::test::s;

namespace {

using namespace velto::test_records;

// One expectation row: the leaf's full pattern and screen name must match, and args is compared
// with QVariantMap equality, so a missing or an extra key fails the case.
struct ArgCase {
    const char *location;
    const char *pattern;
    const char *screen;
    QVariantMap args;
};

// Pre-order walk, so each parent lands before its children; the pointers refer into the table's
// own RouteDef objects, which the reachability test compares by address.
void visit(const RouteDef &r, std::vector<const RouteDef *> &out)
{
    out.push_back(&r);
    for (const RouteDef &c : r.children)
        visit(c, out);
}

std::vector<const RouteDef *> allRoutes()
{
    std::vector<const RouteDef *> out;
    // A shell entry contributes no RouteDef of its own, only the routes of its branches, which is
    // why the shells are not counted in the totals below.
    for (const TopLevelEntry &e : appRouteTable().entries()) {
        if (const auto *r = std::get_if<RouteDef>(&e))
            visit(*r, out);
        else
            for (const RouteDef &b : std::get<ShellDef>(e).branches)
                visit(b, out);
    }
    return out;
}

} // namespace

// Every route of the table is reached by a location built from its own pattern:
// no route is hidden behind an earlier one.
TEST(RouteMatcher, EveryRouteIsReachable)
{
    const auto routes = allRoutes();
    // 35 top-level routes with 5 children; life shell 5 roots with 39 children; work shell 4 roots with 10.
    EXPECT_EQ(routes.size(), 40u + 44u + 14u);
    for (const RouteDef *r : routes) {
        // Each ":name" segment becomes "x-name", so "/call/:chatId" is matched as
        // "/call/x-chatId"; the prefix keeps the value from equalling a literal sibling such as
        // "create", so the parameter route itself must win.
        QStringList segs = r->fullPattern.split(QLatin1Char('/'));
        for (QString &seg : segs)
            if (seg.startsWith(QLatin1Char(':')))
                seg = QStringLiteral("x-") + seg.mid(1);
        const QString location = segs.join(QLatin1Char('/'));
        SCOPED_TRACE(location.toStdString());
        const RouteMatch m = matchLocation(location);
        // ASSERT ends the whole test at the first unreachable route, because leaf() on a miss
        // would point at the error page, not a table route.
        ASSERT_TRUE(m.found());
        // Address equality, not pattern equality: if an earlier route with an overlapping pattern
        // captured the location, this fails.
        EXPECT_EQ(m.leaf().def, r);
        // Lookup by pattern string must agree with the matcher; with two routes sharing a pattern,
        // find would return only one of them.
        EXPECT_EQ(appRouteTable().find(r->fullPattern), r);
    }
}

TEST(RouteMatcher, ArgumentsFromPathQueryAndFallbacks)
{
    const std::vector<ArgCase> cases = {
        {"/call/c1", "/call/:chatId", "CallScreen", {{"chatId", s("c1")}, {"type", s("voice")}, {"incoming", false}}},
        {"/call/c1?type=video&incoming=1&ik=KEY",
         "/call/:chatId",
         "CallScreen",
         {{"chatId", s("c1")}, {"type", s("video")}, {"incoming", true}, {"expectedPeerIdentityKey", s("KEY")}}},
        {"/call/c1?incoming=true",
         "/call/:chatId",
         "CallScreen",
         {{"chatId", s("c1")}, {"type", s("voice")}, {"incoming", false}}},
        {"/onboarding/verify", "/onboarding/verify", "IdentityVerifyScreen", {{"isOnboarding", true}}},
        {"/profile/verify", "/profile/verify", "IdentityVerifyScreen", {{"isOnboarding", false}}},
        {"/work/consent",
         "/work/consent",
         "WorkConsentGateScreen",
         {{"organizationName", s("회사")}, {"handle", s("@핸들.회사도메인")}}},
        {"/work/consent?org=Acme&handle=%40kim.acme",
         "/work/consent",
         "WorkConsentGateScreen",
         {{"organizationName", s("Acme")}, {"handle", s("@kim.acme")}}},
        {"/u/%ED%95%9C%EA%B8%80", "/u/:username", "PublicProfileScreen", {{"username", s("한글")}}},
        {"/work/goal/g7/transparency",
         "/work/goal/:goalId/transparency",
         "_WorkTransparencyScreen",
         {{"goalId", s("g7")}, {"goalTitle", s("목표")}, {"managerName", s("매니저")}}},
        {"/work/goal/g7/transparency?title=Ship&manager=Lee",
         "/work/goal/:goalId/transparency",
         "_WorkTransparencyScreen",
         {{"goalId", s("g7")}, {"goalTitle", s("Ship")}, {"managerName", s("Lee")}}},
        {"/work/goal/create", "/work/goal/create", "GoalCreateScreen", {}},
        {"/work/ai/thread/t1", "/work/ai/thread/:threadId", "AiChatScreen", {{"threadId", s("t1")}}},
        {"/work/ai/agent/a1", "/work/ai/agent/:threadId", "AgentThreadViewScreen", {{"threadId", s("a1")}}},
        {"/work/ai/agent/a1?label=Plan",
         "/work/ai/agent/:threadId",
         "AgentThreadViewScreen",
         {{"threadId", s("a1")}, {"label", s("Plan")}}},
        {"/work/publish/i1", "/work/publish/:intentId", "PublishPreviewScreen", {{"intentId", s("i1")}}},
        {"/messages/chat/c9", "/messages/chat/:chatId", "ConversationScreen", {{"conversationId", s("c9")}}},
        {"/messages/chat/c9?peer=acc2",
         "/messages/chat/:chatId",
         "ConversationScreen",
         {{"conversationId", s("c9")}, {"peerAccountId", s("acc2")}}},
        // An encoded "/" stays inside its segment.
        {"/messages/chat/a%2Fb", "/messages/chat/:chatId", "ConversationScreen", {{"conversationId", s("a/b")}}},
        {"/work/messages/chat/c9?peer=acc2",
         "/work/messages/chat/:chatId",
         "ConversationScreen",
         {{"conversationId", s("c9")}, {"peerAccountId", s("acc2")}}},
        {"/messages/group/g1/settings",
         "/messages/group/:groupId/settings",
         "GroupSettingsScreen",
         {{"groupName", s("우리 가족")}, {"groupId", s("g1")}}},
        {"/work/messages/group/g1/settings",
         "/work/messages/group/:groupId/settings",
         "GroupSettingsScreen",
         {{"groupName", s("우리 가족")}, {"groupId", s("g1")}}},
        {"/openchat/room/r1", "/openchat/room/:roomId", "OpenChatRoomScreen", {{"roomId", s("r1")}}},
        {"/openchat/preview/r1", "/openchat/preview/:roomId", "RoomPreviewScreen", {{"roomId", s("r1")}}},
        {"/openchat/letter/compose", "/openchat/letter/compose", "GlassLetterComposeScreen", {{"pending", false}}},
        {"/openchat/letter/compose?pending=1",
         "/openchat/letter/compose",
         "GlassLetterComposeScreen",
         {{"pending", true}}},
        {"/openchat/voice-letter/compose?quota_used=1",
         "/openchat/voice-letter/compose",
         "VoiceLetterComposeScreen",
         {{"quotaUsed", true}}},
        {"/openchat/voice-letter/compose?quota_used=0",
         "/openchat/voice-letter/compose",
         "VoiceLetterComposeScreen",
         {{"quotaUsed", false}}},
        {"/openchat/thought/compose?quota_used=1",
         "/openchat/thought/compose",
         "DailyThoughtComposeScreen",
         {{"quotaUsed", true}}},
        {"/profile/trust-panel", "/profile/trust-panel", "TrustPanelScreen", {{"peerLabel", s("연락처")}}},
        {"/profile/family/share/sh1/respond",
         "/profile/family/share/:shareId/respond",
         "ShareRespondScreen",
         {{"shareId", s("sh1")}}},
        {"/profile/numbers", "/profile/numbers", "NumberManagementScreen", {{"isWork", false}}},
        {"/profile/numbers?space=work", "/profile/numbers", "NumberManagementScreen", {{"isWork", true}}},
        {"/profile/numbers?space=life", "/profile/numbers", "NumberManagementScreen", {{"isWork", false}}},
        {"/profile/creator/analytics", "/profile/creator/analytics", "CreatorDashboardScreen", {}},
        {"/work/todos/import", "/work/todos/import", "TodoImportWizardScreen", {}},
        {"/work/todos/ai-settings", "/work/todos/ai-settings", "WorkAiSettingsScreen", {}},
        {"/work/todos/t-42", "/work/todos/:todoId", "WorkTodoDetailScreen", {{"todoId", s("t-42")}}},
        {"/work/todos/imports", "/work/todos/:todoId", "WorkTodoDetailScreen", {{"todoId", s("imports")}}},
        {"/admin/step-up", "/admin/step-up", "StepUpScreen", {}},
        {"/wallet/send", "/wallet/send", "WalletSendScreen", {}},
    };
    for (const ArgCase &c : cases) {
        SCOPED_TRACE(c.location);
        const RouteMatch m = matchLocation(s(c.location));
        ASSERT_TRUE(m.found());
        // Compares the full pattern string rather than the pointer, so rows can name routes
        // without reaching into the table.
        EXPECT_EQ(m.leaf().def->fullPattern, s(c.pattern));
        EXPECT_EQ(screenName(m.screen()), s(c.screen));
        EXPECT_EQ(m.leaf().args, c.args);
        // No row here depends on a record, so any usedFallback would mean a record route was
        // chosen by mistake.
        EXPECT_FALSE(m.leaf().usedFallback);
    }
}

TEST(RouteMatcher, QueryParsing)
{
    // One location exercises a repeated key, percent-encoded "+" and "=", a key with no "=", and a
    // fragment.
    const RouteMatch m = matchLocation(s("/call/c1?type=video&type=voice&ik=a%2Bb%3D&x#frag"));
    EXPECT_EQ(m.leaf().text(QStringLiteral("type")), s("video")); // first value wins
    // The query key "ik" reaches the args as expectedPeerIdentityKey, and "%2B" decodes to "+"
    // rather than a space.
    EXPECT_EQ(m.leaf().optText(QStringLiteral("expectedPeerIdentityKey")), s("a+b="));
    EXPECT_EQ(m.query.value(QStringLiteral("x"), s("<none>")), QString());
    EXPECT_EQ(m.pathParams.value(QStringLiteral("chatId")), s("c1"));
    // The path keeps neither the query nor the fragment.
    EXPECT_EQ(m.path, s("/call/c1"));
    // Present but empty is not absent: the fallback is for a missing query only.
    EXPECT_EQ(matchLocation(s("/call/c1?type=")).leaf().text(QStringLiteral("type")), QString());
    // optText gives nullopt for a query key that is absent and has no default, unlike text on a
    // defaulted key.
    EXPECT_EQ(matchLocation(s("/work/ai/agent/a1")).leaf().optText(QStringLiteral("label")), std::nullopt);
}

TEST(RouteMatcher, ShellsBranchesAndChains)
{
    // A shell of nullopt with branch -1 marks a route outside any shell; chain lists the concrete
    // path of each matched level, outermost first.
    const struct {
        const char *location;
        std::optional<ShellId> shell;
        int branch;
        QStringList chain;
    } cases[] = {
        {"/messages", ShellId::Life, 0, {"/messages"}},
        {"/messages/chat/c1?peer=p", ShellId::Life, 0, {"/messages", "/messages/chat/c1"}},
        {"/openchat/letter/inbox", ShellId::Life, 1, {"/openchat", "/openchat/letter/inbox"}},
        {"/store", ShellId::Life, 2, {"/store"}},
        {"/people", ShellId::Life, 3, {"/people"}},
        {"/profile/settings/devices", ShellId::Life, 4, {"/profile", "/profile/settings", "/profile/settings/devices"}},
        {"/work/messages", ShellId::Work, 0, {"/work/messages"}},
        {"/work/me/points", ShellId::Work, 1, {"/work/me", "/work/me/points"}},
        {"/work/todos/t1", ShellId::Work, 2, {"/work/todos", "/work/todos/t1"}},
        {"/work/profile", ShellId::Work, 3, {"/work/profile"}},
        {"/wallet/send", std::nullopt, -1, {"/wallet", "/wallet/send"}},
        {"/admin/audit", std::nullopt, -1, {"/admin", "/admin/audit"}},
        {"/work/ai/providers", std::nullopt, -1, {"/work/ai/providers"}},
        {"/work/consent", std::nullopt, -1, {"/work/consent"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        const RouteMatch m = matchLocation(s(c.location));
        ASSERT_TRUE(m.found());
        EXPECT_EQ(m.shell, c.shell);
        EXPECT_EQ(m.branch, c.branch);
        QStringList paths;
        // Level paths carry substituted parameters but no query, so "/messages/chat/c1?peer=p"
        // yields "/messages/chat/c1".
        for (const MatchedRoute &level : m.chain)
            paths << level.path;
        EXPECT_EQ(paths, c.chain);
    }
    EXPECT_EQ(screenName(appRouteTable().shell(ShellId::Life).shellScreen), s("_AppShell"));
    // Five Life branches and four Work branches, matching the index ranges 0–4 and 0–3 used in the
    // cases above.
    EXPECT_EQ(appRouteTable().shell(ShellId::Life).branches.size(), 5u);
    EXPECT_EQ(screenName(appRouteTable().shell(ShellId::Work).shellScreen), s("_WorkAppShell"));
    EXPECT_EQ(appRouteTable().shell(ShellId::Work).branches.size(), 4u);
}

TEST(RouteMatcher, UnknownLocationsGiveTheErrorPage)
{
    // Misses of several kinds: empty and relative input, a trailing slash, an empty segment, a
    // case change, a missing or an extra segment, a shell prefix that is not itself a route, and a
    // bare query.
    for (const char *location : {"", "/", "messages", "/nope", "/messages/", "/messages//chat", "/messages/chat",
                                 "/messages/chat/c1/extra", "/MESSAGES", "/call/", "/call", "/onboarding", "/work",
                                 "/work/todos/t1/x", "/profile/settings/other", "?type=video"}) {
        SCOPED_TRACE(location);
        const RouteMatch m = matchLocation(s(location));
        EXPECT_FALSE(m.found());
        // A miss still yields exactly one level holding the error page, so leaf() and screen()
        // stay callable, with a null def.
        ASSERT_EQ(m.chain.size(), 1u);
        EXPECT_EQ(m.screen(), ScreenId::RouterErrorPage);
        EXPECT_EQ(m.leaf().def, nullptr);
        EXPECT_FALSE(m.shell.has_value());
    }
}

TEST(RouteMatcher, RecordRoutesUseTheExtraValueOrTheirFallback)
{
    // Each record route reads the extra value passed to matchLocation; trailing segments such as
    // "ignored" or "x" produce no argument.
    const struct {
        const char *location;
        QVariant record;
        const char *withRecord;
        const char *fallback;
        const char *argName;
    } cases[] = {
        {"/openchat/letter/waiting", QVariant::fromValue(GlassLetter{"g"}), "GlassLetterWaitingScreen",
         "GlassLetterEmptyScreen", "letter"},
        {"/openchat/letter/view/ignored", QVariant::fromValue(PoolLetter{"p"}), "GlassLetterViewScreen",
         "GlassLetterInboxScreen", "letter"},
        {"/openchat/letter/reply/ignored", QVariant::fromValue(PoolLetter{"p"}), "GlassLetterReplyScreen",
         "GlassLetterInboxScreen", "letter"},
        {"/openchat/voice-letter/waiting", QVariant::fromValue(VoiceLetter{"v"}), "VoiceLetterWaitingScreen",
         "VoiceLetterExpiredScreen", "letter"},
        {"/openchat/voice-letter/view/x", QVariant::fromValue(PoolVoiceLetter{"v"}), "VoiceLetterViewScreen",
         "VoiceLetterInboxScreen", "letter"},
        {"/openchat/voice-letter/reply/x", QVariant::fromValue(PoolVoiceLetter{"v"}), "VoiceLetterReplyScreen",
         "VoiceLetterInboxScreen", "letter"},
        {"/openchat/thought/reply/x", QVariant::fromValue(PoolThought{"t"}), "DailyThoughtReplyScreen",
         "DailyThoughtPoolScreen", "thought"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        const RouteMatch with = matchLocation(s(c.location), c.record);
        EXPECT_EQ(screenName(with.screen()), s(c.withRecord));
        EXPECT_FALSE(with.leaf().usedFallback);
        // The record reaches the leaf under argName with its meta type kept.
        EXPECT_EQ(with.leaf().args.value(s(c.argName)).metaType(), c.record.metaType());
        // Without the record, or with a record of another type, the fallback shows; never the error page.
        for (const QVariant &wrong : {QVariant(), QVariant(QStringLiteral("not a record")),
                                      QVariant::fromValue(VoiceLetter{}), QVariant::fromValue(GlassLetter{})}) {
            // Skips a wrong candidate that shares the right record's type, such as GlassLetter for
            // the waiting row, since it would select the record screen.
            if (wrong.metaType() == c.record.metaType())
                continue;
            const RouteMatch without = matchLocation(s(c.location), wrong);
            // The fallback still counts as found, so a caller sees a normal page with usedFallback
            // set.
            EXPECT_TRUE(without.found());
            EXPECT_EQ(screenName(without.screen()), s(c.fallback));
            EXPECT_TRUE(without.leaf().usedFallback);
            // With the fallback, the record argument is left out entirely rather than stored
            // empty.
            EXPECT_FALSE(without.leaf().args.contains(s(c.argName)));
        }
    }
}
