#pragma once
// How far one conversation's end-to-end connection can be trusted, as its status
// emblem shows it (ui/widgets/connection_emblem.h). The conversation's state holds
// it without any widget.

namespace velto {

enum class ConnectionEmblemState { Forming, Verified, Warning, Broken, Neutral };

} // namespace velto
