#pragma once
#include "foundation/preference_store.h"

#include <QObject>
#include <memory>

namespace velto {

// The colour-blind mode switch. It starts off and reads the stored preference
// right after the current event (never blocking the first frame), so a stored
// "on" arrives one turn later. `set` changes the state at once and then stores it.
class ColorblindModeNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kPreferenceKey = "a11y.colorblind_mode";

    explicit ColorblindModeNotifier(std::shared_ptr<PreferenceStore> preferences, QObject *parent = nullptr);

    bool value() const { return m_value; }
    void set(bool value);

signals:
    void changed(bool on);

private:
    void load();
    void apply(bool value);

    std::shared_ptr<PreferenceStore> m_preferences;
    bool m_value = false;
};

} // namespace velto
