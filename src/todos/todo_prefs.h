#pragma once
// How the to-do panel is shown on this device: the view mode, and the density,
// font scale and display switches that are chosen and kept but not yet applied
// anywhere. Kept in the preference store under "todo_prefs."; nothing goes to the
// service.
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QString>
#include <memory>
#include <optional>

namespace velto {

class PreferenceStore;

enum class TodoViewMode { outline, flat, kanban };
enum class TodoDensity { comfortable, compact };

QString todoViewModeText(TodoViewMode mode);
// "flat" and "kanban" exactly; anything else is the outline.
TodoViewMode todoViewModeFromText(const std::optional<QString> &text);
QString todoDensityText(TodoDensity density);
TodoDensity todoDensityFromText(const std::optional<QString> &text);

struct TodoPrefs {
    TodoViewMode view = TodoViewMode::outline;
    TodoDensity density = TodoDensity::comfortable;
    double fontScale = 1.0;
    bool showCategory = true;
    bool showAssignee = true;
    bool showStatus = true;
    // Whether the member has been through the first-run choice on this device.
    bool initialized = false;

    struct Changes {
        std::optional<TodoViewMode> view;
        std::optional<TodoDensity> density;
        std::optional<double> fontScale;
        std::optional<bool> showCategory;
        std::optional<bool> showAssignee;
        std::optional<bool> showStatus;
        std::optional<bool> initialized;
    };
    TodoPrefs copyWith(const Changes &changes) const;
    bool operator==(const TodoPrefs &) const = default;
};

// The three stops of the font scale, small to large.
inline constexpr double kTodoFontScales[] = {0.9, 1.0, 1.15};
// The first stop within 0.01 of `scale`; the middle one when none is.
int todoFontStop(double scale);

class TodoPrefsNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    explicit TodoPrefsNotifier(std::shared_ptr<PreferenceStore> store);

    // The defaults (so not yet initialized) until the first `load`.
    const TodoPrefs &value() const { return m_value; }
    // Whether a load has finished in this run.
    bool loaded() const { return m_loaded; }
    // Reads the seven keys. A key holding a value of another kind is a FormatError,
    // and the state keeps what it held; a missing key gives its default.
    void load();
    // The new state at once (watchers rebuild), then all seven keys written in order.
    void update(const TodoPrefs &prefs);

private:
    std::shared_ptr<PreferenceStore> m_store;
    TodoPrefs m_value;
    bool m_loaded = false;
};

namespace todo_pref_keys {
inline const QString kView = QStringLiteral("todo_prefs.view");
inline const QString kDensity = QStringLiteral("todo_prefs.density");
inline const QString kFontScale = QStringLiteral("todo_prefs.font_scale");
inline const QString kShowCategory = QStringLiteral("todo_prefs.show_category");
inline const QString kShowAssignee = QStringLiteral("todo_prefs.show_assignee");
inline const QString kShowStatus = QStringLiteral("todo_prefs.show_status");
inline const QString kInitialized = QStringLiteral("todo_prefs.initialized");
} // namespace todo_pref_keys

// Kept for the run.
VELTO_PROVIDER_KEY(todoPrefsProvider, TodoPrefsNotifier);
TodoPrefsNotifier &todoPrefsProvider(AppContainer &c);

} // namespace velto
