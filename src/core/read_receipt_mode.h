#pragma once
// How this device treats read receipts, chosen in the settings hub and kept on the
// device. Ghost sends no read state and shows none on the user's own messages.
// Transparent always sends it. Ambient, the default, sends it only to a conversation
// where another member's read marks are seen, that is where they share theirs: it
// never lets itself be watched by someone who does not show their own reading. Two
// ambient members therefore send none to each other (the service cannot tell an
// ambient member from a ghost before either has read), and the settings row says so.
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
    // Whether the others' read state is fetched and shown on own messages.
    bool showsReadState() const { return value() != ReadReceiptMode::Ghost; }
    // Whether this device's read state goes to a conversation, given whether another
    // member's read marks are seen there.
    bool sendsReadState(bool othersShare) const { return sendsReadState(value(), othersShare); }
    static bool sendsReadState(ReadReceiptMode mode, bool othersShare)
    {
        return mode == ReadReceiptMode::Transparent || (mode == ReadReceiptMode::Ambient && othersShare);
    }

private:
    std::shared_ptr<PreferenceStore> m_preferences;
};

} // namespace velto
