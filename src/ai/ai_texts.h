#pragma once
// The assistant area's texts, in one table.
#include <QString>

namespace velto::ai_text {

// Stored chats, MCP entries and the agent bridge.
inline QString newThreadTitle() { return QStringLiteral("새 대화"); }
inline QString workSessionNeeded() { return QStringLiteral("Work 세션이 필요해요."); }

} // namespace velto::ai_text
