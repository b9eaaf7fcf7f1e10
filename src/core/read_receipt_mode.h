#pragma once
// How this device treats read receipts, chosen in the settings hub and kept on the
// device. Ghost sends no read state and shows none on the user's own messages;
// ambient and transparent behave alike here until the service offers the mutual
// rule that tells them apart.
#include "foundation/async_value.h"
#include "foundation/preference_store.h"

#include <memory>

namespace velto {

enum class ReadReceiptMode { Ghost = 0, Ambient = 1, Transparent = 2 };

class ReadReceiptModeNotifier final : public StateHolder<ReadReceiptMode> {
public:
    static inline const QString kPreferenceKey = QStringLiteral("read_receipts.mode");

    // Reads the stored choice at once; a missing or unknown value is ambient.
    explicit ReadReceiptModeNotifier(std::shared_ptr<PreferenceStore> preferences);

    // Makes `mode` the state and stores it.
    void choose(ReadReceiptMode mode);
    // Whether read state is sent to the service and shown on own messages.
    bool sharesReadState() const { return value() != ReadReceiptMode::Ghost; }

private:
    std::shared_ptr<PreferenceStore> m_preferences;
};

} // namespace velto
