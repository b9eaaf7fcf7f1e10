#pragma once
// ICE candidates as the call signal carries them: one JSON object as text,
// {"candidate": line, "sdpMid": media id, "sdpMLineIndex": index}, each value null
// when absent.
#include "platform/media/media_types.h"

#include <QString>
#include <optional>

namespace velto {

// None for an absent or empty text, a text that is not a JSON object, or a value of
// the wrong type; a fractional index is cut to an integer.
std::optional<IceCandidate> parseCandidate(const std::optional<QString> &text);
QString candidateJson(const IceCandidate &candidate);

} // namespace velto
