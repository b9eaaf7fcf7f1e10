#pragma once
// How this device treats read receipts, chosen in the settings hub and kept on the
// device. Every message this device seals for a conversation says, inside the
// encrypted body, whether it shares its reading: ambient and transparent say so, a
// ghost says nothing. Ghost sends no read state and neither fetches nor shows
// anyone's. Transparent always sends it. Ambient, the default, sends it to a
// conversation once another member shares theirs there: they said so in a message
// they sent, or their read marks are seen. It never lets itself be watched by
// someone who does not show their own reading, and two ambient members, having both
// said so, see each other's.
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
    // Whether the messages this device sends say that it shares its reading.
    bool announcesSharing() const { return value() != ReadReceiptMode::Ghost; }
    // Whether this device's read state goes to a conversation, given whether another
    // member shares theirs there (said so in a message, or their read marks are seen).
    bool sendsReadState(bool othersShare) const { return sendsReadState(value(), othersShare); }
    static bool sendsReadState(ReadReceiptMode mode, bool othersShare)
    {
        return mode == ReadReceiptMode::Transparent || (mode == ReadReceiptMode::Ambient && othersShare);
    }

private:
    std::shared_ptr<PreferenceStore> m_preferences;
};

} // namespace velto
