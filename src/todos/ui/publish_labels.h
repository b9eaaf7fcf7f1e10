#pragma once
// How the publish screens name platforms, states and lanes.
#include "todos/publish_intent.h"

#include <QString>

namespace velto {

// "YouTube", "TikTok", "Instagram"; any other platform as it is.
QString publishPlatformLabel(const QString &platform);
// The list's state label; a state this client does not know shows as it is.
QString publishStateLabel(const QString &state);
// "준비 중" before routing, "자동" for the lane "auto", "직접 올리기" for any other.
QString publishLaneLabel(const std::optional<QString> &lane);
// A row's title: its platforms' labels joined by " · ", or "발행 준비" without any.
QString publishIntentTitle(const PublishIntentDto &intent);

} // namespace velto
