#pragma once
#include <QString>
#include <QVariant>

#include <optional>
#include <variant>
#include <vector>

namespace velto {

// Every screen the router can build, by the class name of the screen.
// `RouterErrorPage` is the router's own page for a location that matches nothing.
enum class ScreenId {
    UpdateRequiredScreen,
    SplashScreen,
    DesktopWelcomeScreen,
    RecoveryRestoreScreen,
    LegalConsentScreen,
    PasskeyCreateScreen,
    RecoverySetupScreen,
    ProfileSetupScreen,
    FirstContactScreen,
    IdentityVerifyScreen,
    CallScreen,
    WalletScreen,
    WalletSendScreen,
    ReverifySessionScreen,
    AccountSuspendedScreen,
    NoteToSelfScreen,
    DataExportScreen,
    ConsentManagementScreen,
    OrdersScreen,
    GiftBoxScreen,
    AdminConsoleScreen,
    RbacScreen,
    AuditLogScreen,
    ModerationQueueScreen,
    StepUpScreen,
    AppShell,
    WorkAppShell,
    WorkConsentGateScreen,
    PublicProfileScreen,
    GoalCreateScreen,
    WorkTransparencyScreen,
    PendingCoSignScreen,
    RevocationScreen,
    EmployerAggregatesScreen,
    AiChatListScreen,
    AiProvidersScreen,
    McpServerSettingsScreen,
    AiChatScreen,
    AgentThreadsScreen,
    AgentThreadViewScreen,
    PublishListScreen,
    PublishPreviewScreen,
    // life shell
    ChatListScreen,
    ConversationScreen,
    GroupSettingsScreen,
    OpenChatPortalScreen,
    OpenChatRoomScreen,
    RoomPreviewScreen,
    CreateRoomScreen,
    GlassLetterComposeScreen,
    GlassLetterWaitingScreen,
    GlassLetterEmptyScreen,
    GlassLetterExpiredScreen,
    GlassLetterInboxScreen,
    SentLettersScreen,
    GlassLetterViewScreen,
    GlassLetterReplyScreen,
    VoiceLetterComposeScreen,
    VoiceLetterWaitingScreen,
    VoiceLetterExpiredScreen,
    VoiceLetterInboxScreen,
    VoiceLetterViewScreen,
    VoiceLetterReplyScreen,
    DailyThoughtComposeScreen,
    DailyThoughtPoolScreen,
    DailyThoughtReplyScreen,
    StoreScreen,
    PeopleScreen,
    ProfileScreen,
    SettingsScreen,
    ConnectedDevicesScreen,
    RecoveryScreen,
    FocusSettingsScreen,
    TrustPanelScreen,
    FamilyDashboardScreen,
    CareEventsScreen,
    ShareRespondScreen,
    DualSpaceSwitchScreen,
    CallSealDemoScreen,
    PactCreationScreen,
    NumberManagementScreen,
    OpenProfileSettingsScreen,
    CreatorDashboardScreen,
    ModerationConsoleScreen,
    // work shell
    WorkMeScreen,
    WorkGoalsListScreen,
    PersonalArcScreen,
    MilestoneCollectionScreen,
    OutcomesScreen,
    PointsScreen,
    WorkTodosPanelScreen,
    WorkAiSettingsScreen,
    TodoImportWizardScreen,
    WorkTodoDetailScreen,
    RouterErrorPage,
};

// The class name of a screen ("CallScreen"; the shells and the transparency page
// keep their leading underscore: "_AppShell", "_WorkTransparencyScreen").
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
