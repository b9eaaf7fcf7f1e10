/*
 * Builds the application's route table and looks routes up in it. Small helpers make the `ArgSpec`
 * and `RouteDef` values. The subtree builders and `buildEntries` list the top-level routes and the
 * two shells in matching order. The `RouteTable` constructor then walks every tree once to fill
 * each route's absolute `fullPattern`. `appRouteTable` builds that table on first use and keeps
 * it. `find` and `shell` scan the stored entries in order. `screenName` maps ids to class names
 * through the same X-macro list that defines the enumeration.
 */
#include "router/route_table.h"

#include "foundation/errors.h"

namespace velto {

// The switch is generated from `VELTO_SCREEN_IDS`, the same list that makes the enumeration, so
// every enumerator has a case. The final return is reached only for a value outside the
// enumeration, such as an integer cast to `ScreenId`.
QString screenName(ScreenId screen)
{
    switch (screen) {
// Each `X(id, name)` entry expands to `case ScreenId::id: return QStringLiteral(name);`, so
// `X(AppShell, "_AppShell")` returns "_AppShell" rather than the enumerator's spelling.
#define VELTO_SCREEN_NAME(id, name)                                                                                    \
    case ScreenId::id:                                                                                                 \
        return QStringLiteral(name);
        VELTO_SCREEN_IDS(VELTO_SCREEN_NAME)
#undef VELTO_SCREEN_NAME
    }
    return QStringLiteral("RouterErrorPage");
}

namespace {

using S = ScreenId;
using Src = ArgSpec::Source;

// The screen's argument name and the path parameter may differ: `pathArg("conversationId",
// "chatId")` reads `:chatId` into `conversationId`. The braces fill `ArgSpec` in field order:
// name, source, key, fallback, equals, constant.
ArgSpec pathArg(const QString &name, const QString &param)
{
    return ArgSpec{name, Src::PathParam, param, std::nullopt, {}, {}};
}
// With no fallback, a location lacking the query key leaves the argument out of the screen's map.
// With one, the argument always gets a text.
ArgSpec queryArg(const QString &name, const QString &key, std::optional<QString> fallback = std::nullopt)
{
    return ArgSpec{name, Src::QueryText, key, std::move(fallback), {}, {}};
}
// `flagArg("isWork", "space", "work")` makes `isWork` true for "?space=work". The query value must
// equal `equals` exactly.
ArgSpec flagArg(const QString &name, const QString &key, const QString &equals)
{
    return ArgSpec{name, Src::QueryFlag, key, std::nullopt, equals, {}};
}
// Gives one screen different fixed values per route. `IdentityVerifyScreen` gets `isOnboarding`
// false under "/profile/verify" and true at "/onboarding/verify".
ArgSpec constArg(const QString &name, QVariant value)
{
    return ArgSpec{name, Src::Constant, {}, std::nullopt, {}, std::move(value)};
}

// A pattern starting with "/" is absolute; any other pattern is relative to its parent.
// `fullPattern` stays empty here until the `RouteTable` constructor fills it.
RouteDef route(const QString &pattern, ScreenId screen, std::vector<ArgSpec> args = {},
               std::vector<RouteDef> children = {})
{
    RouteDef r;
    r.pattern = pattern;
    r.screen = screen;
    r.args = std::move(args);
    r.children = std::move(children);
    return r;
}

// A route whose screen also opens these fixed locations elsewhere.
RouteDef opening(RouteDef r, QStringList opens)
{
    // Replaces any list the route already had. The entries are absolute, so they may point outside
    // the route's own subtree, as "/notes" does from the profile settings.
    r.opens = std::move(opens);
    return r;
}

// A route whose screen needs a record handed over as the extra value.
RouteDef recordRoute(const QString &pattern, ScreenId screen, const QString &typeName, const QString &argName,
                     ScreenId fallback)
{
    // The record route takes no arguments and no children. When the extra value holds no
    // `typeName` record, the screen is swapped for `fallback`. For example, "letter/waiting"
    // without a GlassLetter shows `GlassLetterEmptyScreen`.
    RouteDef r = route(pattern, screen);
    r.extra = ExtraSpec{typeName, argName, fallback};
    return r;
}

// Both shells call this, under "/messages" and "/work/messages". Each call returns fresh copies,
// so each copy gets its own full pattern, such as "/messages/chat/:chatId" and
// "/work/messages/chat/:chatId".
std::vector<RouteDef> conversationChildren()
{
    return {
        route(QStringLiteral("chat/:chatId"), S::ConversationScreen,
              {pathArg(QStringLiteral("conversationId"), QStringLiteral("chatId")),
               queryArg(QStringLiteral("peerAccountId"), QStringLiteral("peer"))}),
        route(QStringLiteral("group/:groupId/settings"), S::GroupSettingsScreen,
              {constArg(QStringLiteral("groupName"), QStringLiteral("우리 가족")),
               pathArg(QStringLiteral("groupId"), QStringLiteral("groupId"))}),
    };
}

std::vector<RouteDef> openChatChildren()
{
    // The glass and voice letter record routes all hand their record to the screen argument named
    // by `letter`. The thought reply route uses "thought" instead.
    const QString letter = QStringLiteral("letter");
    // The record routes fall back by kind. A view or reply without its record shows the matching
    // inbox, the voice waiting screen shows the expired screen, and the thought reply shows the
    // pool.
    return {
        route(QStringLiteral("room/:roomId"), S::OpenChatRoomScreen,
              {pathArg(QStringLiteral("roomId"), QStringLiteral("roomId"))}),
        route(QStringLiteral("preview/:roomId"), S::RoomPreviewScreen,
              {pathArg(QStringLiteral("roomId"), QStringLiteral("roomId"))}),
        route(QStringLiteral("create"), S::CreateRoomScreen),
        route(QStringLiteral("letter/compose"), S::GlassLetterComposeScreen,
              {flagArg(QStringLiteral("pending"), QStringLiteral("pending"), QStringLiteral("1"))}),
        recordRoute(QStringLiteral("letter/waiting"), S::GlassLetterWaitingScreen, QStringLiteral("GlassLetter"),
                    letter, S::GlassLetterEmptyScreen),
        route(QStringLiteral("letter/expired"), S::GlassLetterExpiredScreen),
        route(QStringLiteral("letter/empty"), S::GlassLetterEmptyScreen),
        route(QStringLiteral("letter/inbox"), S::GlassLetterInboxScreen),
        route(QStringLiteral("letter/sent"), S::SentLettersScreen),
        recordRoute(QStringLiteral("letter/view/:letterId"), S::GlassLetterViewScreen, QStringLiteral("PoolLetter"),
                    letter, S::GlassLetterInboxScreen),
        recordRoute(QStringLiteral("letter/reply/:letterId"), S::GlassLetterReplyScreen, QStringLiteral("PoolLetter"),
                    letter, S::GlassLetterInboxScreen),
        route(QStringLiteral("voice-letter/compose"), S::VoiceLetterComposeScreen,
              {flagArg(QStringLiteral("quotaUsed"), QStringLiteral("quota_used"), QStringLiteral("1"))}),
        recordRoute(QStringLiteral("voice-letter/waiting"), S::VoiceLetterWaitingScreen, QStringLiteral("VoiceLetter"),
                    letter, S::VoiceLetterExpiredScreen),
        route(QStringLiteral("voice-letter/expired"), S::VoiceLetterExpiredScreen),
        route(QStringLiteral("voice-letter/inbox"), S::VoiceLetterInboxScreen),
        recordRoute(QStringLiteral("voice-letter/view/:letterId"), S::VoiceLetterViewScreen,
                    QStringLiteral("PoolVoiceLetter"), letter, S::VoiceLetterInboxScreen),
        recordRoute(QStringLiteral("voice-letter/reply/:letterId"), S::VoiceLetterReplyScreen,
                    QStringLiteral("PoolVoiceLetter"), letter, S::VoiceLetterInboxScreen),
        route(QStringLiteral("thought/compose"), S::DailyThoughtComposeScreen,
              {flagArg(QStringLiteral("quotaUsed"), QStringLiteral("quota_used"), QStringLiteral("1"))}),
        route(QStringLiteral("thought/pool"), S::DailyThoughtPoolScreen),
        recordRoute(QStringLiteral("thought/reply/:thoughtId"), S::DailyThoughtReplyScreen,
                    QStringLiteral("PoolThought"), QStringLiteral("thought"), S::DailyThoughtPoolScreen),
    };
}

// Nested children add levels. "/profile/settings/devices" resolves through ProfileScreen, then
// SettingsScreen, then ConnectedDevicesScreen. "creator/analytics" shows the same
// `CreatorDashboardScreen` as its parent, one level deeper.
std::vector<RouteDef> profileChildren()
{
    return {
        opening(route(QStringLiteral("settings"), S::SettingsScreen, {},
                      {route(QStringLiteral("devices"), S::ConnectedDevicesScreen),
                       route(QStringLiteral("recovery"), S::RecoveryScreen),
                       route(QStringLiteral("focus"), S::FocusSettingsScreen)}),
                {QStringLiteral("/notes"), QStringLiteral("/profile/call-seal-demo")}),
        route(QStringLiteral("trust-panel"), S::TrustPanelScreen,
              {constArg(QStringLiteral("peerLabel"), QStringLiteral("연락처"))}),
        route(QStringLiteral("family"), S::FamilyDashboardScreen, {},
              {route(QStringLiteral("events"), S::CareEventsScreen),
               route(QStringLiteral("share/:shareId/respond"), S::ShareRespondScreen,
                     {pathArg(QStringLiteral("shareId"), QStringLiteral("shareId"))})}),
        route(QStringLiteral("space-switch"), S::DualSpaceSwitchScreen),
        route(QStringLiteral("call-seal-demo"), S::CallSealDemoScreen),
        route(QStringLiteral("pact"), S::PactCreationScreen),
        route(QStringLiteral("numbers"), S::NumberManagementScreen,
              {flagArg(QStringLiteral("isWork"), QStringLiteral("space"), QStringLiteral("work"))}),
        route(QStringLiteral("verify"), S::IdentityVerifyScreen, {constArg(QStringLiteral("isOnboarding"), false)}),
        route(QStringLiteral("open-profile"), S::OpenProfileSettingsScreen),
        route(QStringLiteral("creator"), S::CreatorDashboardScreen, {},
              {route(QStringLiteral("analytics"), S::CreatorDashboardScreen)}),
        route(QStringLiteral("moderation"), S::ModerationConsoleScreen),
    };
}

// A branch's index is its position here, so "/messages" is branch 0 and "/profile" is branch 4.
// Every branch pattern is absolute, because `assignFullPatterns` starts each branch with no
// parent.
ShellDef lifeShell()
{
    return ShellDef{ShellId::Life,
                    S::AppShell,
                    {
                        route(QStringLiteral("/messages"), S::ChatListScreen, {}, conversationChildren()),
                        route(QStringLiteral("/openchat"), S::OpenChatPortalScreen, {}, openChatChildren()),
                        route(QStringLiteral("/store"), S::StoreScreen),
                        route(QStringLiteral("/people"), S::PeopleScreen),
                        route(QStringLiteral("/profile"), S::ProfileScreen, {}, profileChildren()),
                    }};
}

// "/work/profile" shows the same `ProfileScreen` as the life shell, but without the profile
// children. A location like "/work/profile/settings" therefore has no route here.
ShellDef workShell()
{
    return ShellDef{ShellId::Work,
                    S::WorkAppShell,
                    {
                        route(QStringLiteral("/work/messages"), S::ChatListScreen, {}, conversationChildren()),
                        route(QStringLiteral("/work/me"), S::WorkMeScreen, {},
                              {route(QStringLiteral("goals"), S::WorkGoalsListScreen),
                               route(QStringLiteral("arc"), S::PersonalArcScreen),
                               route(QStringLiteral("milestones"), S::MilestoneCollectionScreen),
                               route(QStringLiteral("outcomes"), S::OutcomesScreen),
                               route(QStringLiteral("points"), S::PointsScreen)}),
                        // The fixed segments precede the parameter so that "import" never opens a to-do.
                        route(QStringLiteral("/work/todos"), S::WorkTodosPanelScreen, {},
                              {route(QStringLiteral("ai-settings"), S::WorkAiSettingsScreen),
                               route(QStringLiteral("import"), S::TodoImportWizardScreen),
                               route(QStringLiteral(":todoId"), S::WorkTodoDetailScreen,
                                     {pathArg(QStringLiteral("todoId"), QStringLiteral("todoId"))})}),
                        route(QStringLiteral("/work/profile"), S::ProfileScreen),
                    }};
}

// The vector order is the matching order. The "/work/..." routes after the work shell still match
// on their own, because no work branch pattern covers paths like "/work/consent" or "/work/ai".
std::vector<TopLevelEntry> buildEntries()
{
    std::vector<TopLevelEntry> e;
    e.emplace_back(route(QStringLiteral("/update-required"), S::UpdateRequiredScreen));
    e.emplace_back(route(QStringLiteral("/splash"), S::SplashScreen));
    e.emplace_back(route(QStringLiteral("/onboarding/welcome"), S::DesktopWelcomeScreen));
    e.emplace_back(route(QStringLiteral("/onboarding/restore"), S::RecoveryRestoreScreen));
    e.emplace_back(route(QStringLiteral("/onboarding/consent"), S::LegalConsentScreen));
    e.emplace_back(route(QStringLiteral("/onboarding/passkey"), S::PasskeyCreateScreen));
    e.emplace_back(route(QStringLiteral("/onboarding/recovery"), S::RecoverySetupScreen));
    e.emplace_back(route(QStringLiteral("/onboarding/profile"), S::ProfileSetupScreen));
    e.emplace_back(route(QStringLiteral("/onboarding/first-contact"), S::FirstContactScreen));
    // This is the onboarding counterpart of the profile branch's "verify" route. It shows the same
    // screen with `isOnboarding` true.
    e.emplace_back(route(QStringLiteral("/onboarding/verify"), S::IdentityVerifyScreen,
                         {constArg(QStringLiteral("isOnboarding"), true)}));
    // Worked example: "/call/abc?incoming=1&ik=K" gives chatId "abc", type "voice" (the fallback),
    // incoming true and expectedPeerIdentityKey "K". Without "ik", `expectedPeerIdentityKey` has
    // no key.
    e.emplace_back(route(QStringLiteral("/call/:chatId"), S::CallScreen,
                         {pathArg(QStringLiteral("chatId"), QStringLiteral("chatId")),
                          queryArg(QStringLiteral("type"), QStringLiteral("type"), QStringLiteral("voice")),
                          flagArg(QStringLiteral("incoming"), QStringLiteral("incoming"), QStringLiteral("1")),
                          queryArg(QStringLiteral("expectedPeerIdentityKey"), QStringLiteral("ik"))}));
    // "/wallet/send" is a two-level match. The outer level is WalletScreen with path "/wallet",
    // and the leaf is WalletSendScreen.
    e.emplace_back(
        route(QStringLiteral("/wallet"), S::WalletScreen, {}, {route(QStringLiteral("send"), S::WalletSendScreen)}));
    e.emplace_back(route(QStringLiteral("/reauth"), S::ReverifySessionScreen));
    e.emplace_back(route(QStringLiteral("/account/suspended"), S::AccountSuspendedScreen));
    e.emplace_back(route(QStringLiteral("/notes"), S::NoteToSelfScreen));
    e.emplace_back(route(QStringLiteral("/data-export"), S::DataExportScreen));
    e.emplace_back(route(QStringLiteral("/consents"), S::ConsentManagementScreen));
    e.emplace_back(route(QStringLiteral("/orders"), S::OrdersScreen));
    e.emplace_back(route(QStringLiteral("/gift-box"), S::GiftBoxScreen));
    // The step-up screen's passkey assertion is a service, not part of the location:
    // the screen factory hands it over.
    e.emplace_back(
        route(QStringLiteral("/admin"), S::AdminConsoleScreen, {},
              {route(QStringLiteral("rbac"), S::RbacScreen), route(QStringLiteral("audit"), S::AuditLogScreen),
               route(QStringLiteral("moderation"), S::ModerationQueueScreen),
               route(QStringLiteral("step-up"), S::StepUpScreen)}));
    e.emplace_back(lifeShell());
    e.emplace_back(workShell());
    // The query keys "org" and "handle" fill `organizationName` and `handle`. When a key is
    // missing, the fixed fallback text shown here is used.
    e.emplace_back(
        route(QStringLiteral("/work/consent"), S::WorkConsentGateScreen,
              {queryArg(QStringLiteral("organizationName"), QStringLiteral("org"), QStringLiteral("회사")),
               queryArg(QStringLiteral("handle"), QStringLiteral("handle"), QStringLiteral("@핸들.회사도메인"))}));
    e.emplace_back(route(QStringLiteral("/u/:username"), S::PublicProfileScreen,
                         {pathArg(QStringLiteral("username"), QStringLiteral("username"))}));
    e.emplace_back(route(QStringLiteral("/work/goal/create"), S::GoalCreateScreen));
    // For "/work/goal/g1/transparency?title=Q3", goalId is "g1" and goalTitle is "Q3".
    // `managerName` falls back to its fixed text because "manager" is absent.
    e.emplace_back(
        route(QStringLiteral("/work/goal/:goalId/transparency"), S::WorkTransparencyScreen,
              {pathArg(QStringLiteral("goalId"), QStringLiteral("goalId")),
               queryArg(QStringLiteral("goalTitle"), QStringLiteral("title"), QStringLiteral("목표")),
               queryArg(QStringLiteral("managerName"), QStringLiteral("manager"), QStringLiteral("매니저"))}));
    e.emplace_back(route(QStringLiteral("/work/pending-cosign"), S::PendingCoSignScreen));
    e.emplace_back(route(QStringLiteral("/work/revoke"), S::RevocationScreen));
    e.emplace_back(route(QStringLiteral("/work/employer/aggregates"), S::EmployerAggregatesScreen));
    e.emplace_back(route(QStringLiteral("/work/ai"), S::AiChatListScreen));
    e.emplace_back(route(QStringLiteral("/work/ai/providers"), S::AiProvidersScreen));
    e.emplace_back(route(QStringLiteral("/work/ai/mcp-settings"), S::McpServerSettingsScreen));
    e.emplace_back(route(QStringLiteral("/work/ai/thread/:threadId"), S::AiChatScreen,
                         {pathArg(QStringLiteral("threadId"), QStringLiteral("threadId"))}));
    e.emplace_back(route(QStringLiteral("/work/ai/agent"), S::AgentThreadsScreen));
    // `label` has no fallback, so "/work/ai/agent/t1" yields only `threadId` "t1".
    e.emplace_back(route(QStringLiteral("/work/ai/agent/:threadId"), S::AgentThreadViewScreen,
                         {pathArg(QStringLiteral("threadId"), QStringLiteral("threadId")),
                          queryArg(QStringLiteral("label"), QStringLiteral("label"))}));
    e.emplace_back(route(QStringLiteral("/work/publish"), S::PublishListScreen));
    e.emplace_back(route(QStringLiteral("/work/publish/:intentId"), S::PublishPreviewScreen,
                         {pathArg(QStringLiteral("intentId"), QStringLiteral("intentId"))}));
    return e;
}

// Builds the full pattern top-down so each child sees its parent's finished value. "/profile",
// then "settings", then "devices" gives "/profile/settings" and then "/profile/settings/devices".
// Top-level calls pass an empty parent, so a relative top-level pattern would become "/" plus the
// pattern.
void assignFullPatterns(RouteDef &r, const QString &parentFull)
{
    if (r.pattern.startsWith(QLatin1Char('/')))
        r.fullPattern = r.pattern;
    else
        r.fullPattern = parentFull + QLatin1Char('/') + r.pattern;
    for (RouteDef &c : r.children)
        assignFullPatterns(c, r.fullPattern);
}

// Pre-order search, parent before children, returning the first equal full pattern. The pointer
// refers into the table's own storage and is valid only while that table lives.
const RouteDef *findIn(const RouteDef &r, const QString &fullPattern)
{
    if (r.fullPattern == fullPattern)
        return &r;
    for (const RouteDef &c : r.children)
        if (const RouteDef *f = findIn(c, fullPattern))
            return f;
    return nullptr;
}

} // namespace

// Full patterns are assigned here, once, on the table's own copy of the entries. The helpers never
// set them, so `find` depends on this constructor having run.
RouteTable::RouteTable(std::vector<TopLevelEntry> entries) : m_entries(std::move(entries))
{
    for (TopLevelEntry &e : m_entries) {
        // A `RouteDef` entry is its own root. For a `ShellDef`, the shell screen has no pattern,
        // and each branch is a separate root.
        if (auto *r = std::get_if<RouteDef>(&e)) {
            assignFullPatterns(*r, {});
        } else {
            for (RouteDef &b : std::get<ShellDef>(e).branches)
                assignFullPatterns(b, {});
        }
    }
}

// Linear scan over the entries; throws `StateError` when no shell has this id. The application
// table has both `Life` and `Work`, so lookups on it succeed.
const ShellDef &RouteTable::shell(ShellId id) const
{
    for (const TopLevelEntry &e : m_entries)
        if (const auto *s = std::get_if<ShellDef>(&e); s && s->id == id)
            return *s;
    throw StateError(QStringLiteral("route table has no such shell"));
}

// Searches top-level routes and shell branches in entry order and returns the first hit. Only
// patterns are stored, so "/u/:username" is found but "/u/alice" returns null.
const RouteDef *RouteTable::find(const QString &fullPattern) const
{
    for (const TopLevelEntry &e : m_entries) {
        if (const auto *r = std::get_if<RouteDef>(&e)) {
            if (const RouteDef *f = findIn(*r, fullPattern))
                return f;
        } else {
            for (const RouteDef &b : std::get<ShellDef>(e).branches)
                if (const RouteDef *f = findIn(b, fullPattern))
                    return f;
        }
    }
    return nullptr;
}

// A function-local static is built on the first call, and C++ makes that initialization
// thread-safe. The table lives until program exit, so `RouteDef` pointers from `find` stay valid.
const RouteTable &appRouteTable()
{
    static const RouteTable table(buildEntries());
    return table;
}

} // namespace velto
