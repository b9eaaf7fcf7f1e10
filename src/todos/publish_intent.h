#pragma once
// A publish intent: the work space's plan to put one short video on outside video
// platforms. The service keeps the intents and moves their states; the client only
// asks for moves and shows what comes back.
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace velto {

// One platform of an intent.
struct PublishTargetDto {
    QString platform;
    // Absent until the intent is routed; "auto" is posted by the service itself, any
    // other lane is uploaded by the user after the hand-off.
    std::optional<QString> lane;

    // Absent or null keys take their defaults; a key of another type is a FormatError.
    static PublishTargetDto fromJson(const Json &json);
    bool operator==(const PublishTargetDto &) const = default;
};

struct PublishIntentDto {
    QString id;
    QString state = QStringLiteral("draft");
    QList<PublishTargetDto> targets;

    // Absent or null keys take their defaults; a key of another type, or a target that
    // is not an object, is a FormatError.
    static PublishIntentDto fromJson(const Json &json);
    bool operator==(const PublishIntentDto &) const = default;

    // "approved", "scheduled" and "routing": each target may be handed to its platform.
    bool isReady() const;
};

// The platforms in the order they are offered everywhere.
inline const QStringList kPublishPlatforms = {QStringLiteral("youtube"), QStringLiteral("tiktok"),
                                              QStringLiteral("instagram")};

} // namespace velto
