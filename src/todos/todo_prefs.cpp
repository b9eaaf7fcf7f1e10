#include "todos/todo_prefs.h"

#include "core/core_providers.h"
#include "foundation/errors.h"
#include "foundation/preference_store.h"

#include <cmath>

namespace velto {

namespace keys = todo_pref_keys;

QString todoViewModeText(TodoViewMode mode)
{
    switch (mode) {
    case TodoViewMode::outline:
        break;
    case TodoViewMode::flat:
        return QStringLiteral("flat");
    case TodoViewMode::kanban:
        return QStringLiteral("kanban");
    }
    return QStringLiteral("outline");
}

TodoViewMode todoViewModeFromText(const std::optional<QString> &text)
{
    if (text == QStringLiteral("flat"))
        return TodoViewMode::flat;
    if (text == QStringLiteral("kanban"))
        return TodoViewMode::kanban;
    return TodoViewMode::outline;
}

QString todoDensityText(TodoDensity density)
{
    return density == TodoDensity::compact ? QStringLiteral("compact") : QStringLiteral("comfortable");
}

TodoDensity todoDensityFromText(const std::optional<QString> &text)
{
    return text == QStringLiteral("compact") ? TodoDensity::compact : TodoDensity::comfortable;
}

TodoPrefs TodoPrefs::copyWith(const Changes &changes) const
{
    TodoPrefs out = *this;
    out.view = changes.view.value_or(view);
    out.density = changes.density.value_or(density);
    out.fontScale = changes.fontScale.value_or(fontScale);
    out.showCategory = changes.showCategory.value_or(showCategory);
    out.showAssignee = changes.showAssignee.value_or(showAssignee);
    out.showStatus = changes.showStatus.value_or(showStatus);
    out.initialized = changes.initialized.value_or(initialized);
    return out;
}

int todoFontStop(double scale)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(kTodoFontScales[i] - scale) <= 0.01)
            return i;
    return 1;
}

TodoPrefsNotifier::TodoPrefsNotifier(std::shared_ptr<PreferenceStore> store) : m_store(std::move(store)) {}

namespace {

// The store answers absent both for a missing key and for one of another kind:
// only the first is a default.
template <class T>
std::optional<T> storedPref(const PreferenceStore &store, const QString &key, std::optional<T> value)
{
    if (!value && store.contains(key))
        throw FormatError(QStringLiteral("The preference \"%1\" holds a value of another kind").arg(key));
    return value;
}

} // namespace

void TodoPrefsNotifier::load()
{
    const PreferenceStore &s = *m_store;
    TodoPrefs next;
    next.view = todoViewModeFromText(storedPref(s, keys::kView, s.getString(keys::kView)));
    next.density = todoDensityFromText(storedPref(s, keys::kDensity, s.getString(keys::kDensity)));
    next.fontScale = storedPref(s, keys::kFontScale, s.getDouble(keys::kFontScale)).value_or(1.0);
    next.showCategory = storedPref(s, keys::kShowCategory, s.getBool(keys::kShowCategory)).value_or(true);
    next.showAssignee = storedPref(s, keys::kShowAssignee, s.getBool(keys::kShowAssignee)).value_or(true);
    next.showStatus = storedPref(s, keys::kShowStatus, s.getBool(keys::kShowStatus)).value_or(true);
    next.initialized = storedPref(s, keys::kInitialized, s.getBool(keys::kInitialized)).value_or(false);
    m_loaded = true;
    const bool differs = !(next == m_value);
    m_value = next;
    if (differs)
        emit changed();
}

void TodoPrefsNotifier::update(const TodoPrefs &prefs)
{
    m_value = prefs;
    emit changed();
    m_store->setString(keys::kView, todoViewModeText(prefs.view));
    m_store->setString(keys::kDensity, todoDensityText(prefs.density));
    m_store->setDouble(keys::kFontScale, prefs.fontScale);
    m_store->setBool(keys::kShowCategory, prefs.showCategory);
    m_store->setBool(keys::kShowAssignee, prefs.showAssignee);
    m_store->setBool(keys::kShowStatus, prefs.showStatus);
    m_store->setBool(keys::kInitialized, prefs.initialized);
}

TodoPrefsNotifier &todoPrefsProvider(AppContainer &c)
{
    return *c.get(todoPrefsProviderKey,
                  [&c] { return std::make_shared<TodoPrefsNotifier>(preferenceStoreProvider(c)); });
}

} // namespace velto
