#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>
#include <vector>

namespace velto {

// Every screen the router can build, by the class name of the screen.
// `RouterErrorPage` is the router's own page for a location that matches nothing;
// `PushedPage` stands for a page that a screen pushed without a route.
// Every screen a route can show, with its class name (the shells and the
// transparency page keep their leading underscore: "_AppShell"). The one list:
// the enumeration and the names are both made from it. A few ids have no route:
// one area registers the screen and another builds it through the registry
// (OpenChatDiscoveryScreen: the rooms' discovery inside the open-chat portal;
// GuardianConsentScreen: onboarding's guardian consent, pushed as a page whose key
// the match's extra carries).
// clang-format off
#define VELTO_SCREEN_IDS(X) \
    X(UpdateRequiredScreen, "UpdateRequiredScreen") \
    X(SplashScreen, "SplashScreen") \
    X(DesktopWelcomeScreen, "DesktopWelcomeScreen") \
    X(RecoveryRestoreScreen, "RecoveryRestoreScreen") \
    X(LegalConsentScreen, "LegalConsentScreen") \
    X(PasskeyCreateScreen, "PasskeyCreateScreen") \
    X(RecoverySetupScreen, "RecoverySetupScreen") \
    X(ProfileSetupScreen, "ProfileSetupScreen") \
    X(FirstContactScreen, "FirstContactScreen") \
    X(IdentityVerifyScreen, "IdentityVerifyScreen") \
    X(CallScreen, "CallScreen") \
    X(WalletScreen, "WalletScreen") \
    X(WalletSendScreen, "WalletSendScreen") \
    X(ReverifySessionScreen, "ReverifySessionScreen") \
    X(AccountSuspendedScreen, "AccountSuspendedScreen") \
    X(NoteToSelfScreen, "NoteToSelfScreen") \
    X(DataExportScreen, "DataExportScreen") \
    X(ConsentManagementScreen, "ConsentManagementScreen") \
    X(OrdersScreen, "OrdersScreen") \
    X(GiftBoxScreen, "GiftBoxScreen") \
    X(AdminConsoleScreen, "AdminConsoleScreen") \
    X(RbacScreen, "RbacScreen") \
    X(AuditLogScreen, "AuditLogScreen") \
    X(ModerationQueueScreen, "ModerationQueueScreen") \
    X(StepUpScreen, "StepUpScreen") \
    X(AppShell, "_AppShell") \
    X(WorkAppShell, "_WorkAppShell") \
    X(WorkConsentGateScreen, "WorkConsentGateScreen") \
    X(PublicProfileScreen, "PublicProfileScreen") \
    X(GoalCreateScreen, "GoalCreateScreen") \
    X(WorkTransparencyScreen, "_WorkTransparencyScreen") \
    X(PendingCoSignScreen, "PendingCoSignScreen") \
    X(RevocationScreen, "RevocationScreen") \
    X(EmployerAggregatesScreen, "EmployerAggregatesScreen") \
    X(AiChatListScreen, "AiChatListScreen") \
    X(AiProvidersScreen, "AiProvidersScreen") \
    X(McpServerSettingsScreen, "McpServerSettingsScreen") \
    X(AiChatScreen, "AiChatScreen") \
    X(AgentThreadsScreen, "AgentThreadsScreen") \
    X(AgentThreadViewScreen, "AgentThreadViewScreen") \
    X(PublishListScreen, "PublishListScreen") \
    X(PublishPreviewScreen, "PublishPreviewScreen") \
    X(ChatListScreen, "ChatListScreen") \
    X(ConversationScreen, "ConversationScreen") \
    X(GroupSettingsScreen, "GroupSettingsScreen") \
    X(OpenChatPortalScreen, "OpenChatPortalScreen") \
    X(OpenChatRoomScreen, "OpenChatRoomScreen") \
    X(RoomPreviewScreen, "RoomPreviewScreen") \
    X(CreateRoomScreen, "CreateRoomScreen") \
    X(GlassLetterComposeScreen, "GlassLetterComposeScreen") \
    X(GlassLetterWaitingScreen, "GlassLetterWaitingScreen") \
    X(GlassLetterEmptyScreen, "GlassLetterEmptyScreen") \
    X(GlassLetterExpiredScreen, "GlassLetterExpiredScreen") \
    X(GlassLetterInboxScreen, "GlassLetterInboxScreen") \
    X(SentLettersScreen, "SentLettersScreen") \
    X(GlassLetterViewScreen, "GlassLetterViewScreen") \
    X(GlassLetterReplyScreen, "GlassLetterReplyScreen") \
    X(VoiceLetterComposeScreen, "VoiceLetterComposeScreen") \
    X(VoiceLetterWaitingScreen, "VoiceLetterWaitingScreen") \
    X(VoiceLetterExpiredScreen, "VoiceLetterExpiredScreen") \
    X(VoiceLetterInboxScreen, "VoiceLetterInboxScreen") \
    X(VoiceLetterViewScreen, "VoiceLetterViewScreen") \
    X(VoiceLetterReplyScreen, "VoiceLetterReplyScreen") \
    X(DailyThoughtComposeScreen, "DailyThoughtComposeScreen") \
    X(DailyThoughtPoolScreen, "DailyThoughtPoolScreen") \
    X(DailyThoughtReplyScreen, "DailyThoughtReplyScreen") \
    X(StoreScreen, "StoreScreen") \
    X(PeopleScreen, "PeopleScreen") \
    X(ProfileScreen, "ProfileScreen") \
    X(SettingsScreen, "SettingsScreen") \
    X(ConnectedDevicesScreen, "ConnectedDevicesScreen") \
    X(RecoveryScreen, "RecoveryScreen") \
    X(FocusSettingsScreen, "FocusSettingsScreen") \
    X(TrustPanelScreen, "TrustPanelScreen") \
    X(FamilyDashboardScreen, "FamilyDashboardScreen") \
    X(CareEventsScreen, "CareEventsScreen") \
    X(ShareRespondScreen, "ShareRespondScreen") \
    X(DualSpaceSwitchScreen, "DualSpaceSwitchScreen") \
    X(CallSealDemoScreen, "CallSealDemoScreen") \
    X(PactCreationScreen, "PactCreationScreen") \
    X(NumberManagementScreen, "NumberManagementScreen") \
    X(OpenProfileSettingsScreen, "OpenProfileSettingsScreen") \
    X(CreatorDashboardScreen, "CreatorDashboardScreen") \
    X(ModerationConsoleScreen, "ModerationConsoleScreen") \
    X(WorkMeScreen, "WorkMeScreen") \
    X(WorkGoalsListScreen, "WorkGoalsListScreen") \
    X(PersonalArcScreen, "PersonalArcScreen") \
    X(MilestoneCollectionScreen, "MilestoneCollectionScreen") \
    X(OutcomesScreen, "OutcomesScreen") \
    X(PointsScreen, "PointsScreen") \
    X(WorkTodosPanelScreen, "WorkTodosPanelScreen") \
    X(WorkAiSettingsScreen, "WorkAiSettingsScreen") \
    X(TodoImportWizardScreen, "TodoImportWizardScreen") \
    X(WorkTodoDetailScreen, "WorkTodoDetailScreen") \
    X(OpenChatDiscoveryScreen, "OpenChatDiscoveryScreen") \
    X(GuardianConsentScreen, "GuardianConsentScreen") \
    X(PushedPage, "PushedPage") \
    X(RouterErrorPage, "RouterErrorPage")
// clang-format on

enum class ScreenId {
#define VELTO_SCREEN_ENUM(id, name) id,
    VELTO_SCREEN_IDS(VELTO_SCREEN_ENUM)
#undef VELTO_SCREEN_ENUM
};

// The class name of a screen ("CallScreen", "_AppShell").
QString screenName(ScreenId screen);

enum class ShellId { Life, Work };

// How one named argument of a screen is read from the navigation state.
// An argument that ends up absent is left out of the screen's argument map.
struct ArgSpec {
    enum class Source {
        PathParam, // the path parameter `key`
        QueryText, // the query value `key`; `fallback` when the query lacks it (absent when no fallback)
        QueryFlag, // true when the query value `key` equals `equals`
        Constant,  // always `constant`
    };
    QString name;
    Source source = Source::Constant;
    QString key;
    std::optional<QString> fallback;
    QString equals;
    QVariant constant;
};

// A record handed over as the navigation's extra value. When the extra value
// does not hold a `typeName` record, the route shows `fallback` instead.
struct ExtraSpec {
    QString typeName; // the record's type name without namespace ("PoolLetter")
    QString argName;  // the screen's argument that receives the record
    ScreenId fallback = ScreenId::RouterErrorPage;
};

struct RouteDef {
    QString pattern;     // as written in the table; children are relative to the parent
    QString fullPattern; // the absolute pattern; unique, so it doubles as the route's name
    ScreenId screen = ScreenId::RouterErrorPage;
    std::vector<ArgSpec> args;
    std::optional<ExtraSpec> extra;
    std::vector<RouteDef> children; // in matching order
    // Fixed locations elsewhere in the table that this route's screen opens (its
    // menu rows and links), absolute.
    QStringList opens;
};

// A shell with its branches in index order; each branch has exactly one root route.
struct ShellDef {
    ShellId id = ShellId::Life;
    ScreenId shellScreen = ScreenId::AppShell;
    std::vector<RouteDef> branches;
};

// One entry of the top-level list, in matching order: a route or a shell.
using TopLevelEntry = std::variant<RouteDef, ShellDef>;

class RouteTable {
public:
    explicit RouteTable(std::vector<TopLevelEntry> entries);

    const std::vector<TopLevelEntry> &entries() const { return m_entries; }
    const ShellDef &shell(ShellId id) const;
    // The route with this absolute pattern, or null.
    const RouteDef *find(const QString &fullPattern) const;

private:
    std::vector<TopLevelEntry> m_entries;
};

// The application's route table, built once.
const RouteTable &appRouteTable();

} // namespace velto
