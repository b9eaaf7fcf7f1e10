#include "todos/ui/publish_labels.h"

#include "todos/todo_texts.h"

#include <QStringList>

namespace velto {

QString publishPlatformLabel(const QString &platform)
{
    if (platform == QLatin1String("youtube"))
        return QStringLiteral("YouTube");
    if (platform == QLatin1String("tiktok"))
        return QStringLiteral("TikTok");
    if (platform == QLatin1String("instagram"))
        return QStringLiteral("Instagram");
    return platform;
}

QString publishStateLabel(const QString &state)
{
    static const QList<std::pair<QString, QString>> labels = {
        {QStringLiteral("draft"), QStringLiteral("초안")},
        {QStringLiteral("needs_approval"), QStringLiteral("승인 대기")},
        {QStringLiteral("approved"), QStringLiteral("승인됨")},
        {QStringLiteral("scheduled"), QStringLiteral("예약됨")},
        {QStringLiteral("routing"), QStringLiteral("준비 완료")},
        {QStringLiteral("posted"), QStringLiteral("게시됨")},
        {QStringLiteral("failed"), QStringLiteral("실패")},
        {QStringLiteral("cancelled"), QStringLiteral("취소됨")},
    };
    for (const auto &[wire, label] : labels)
        if (wire == state)
            return label;
    return state;
}

QString publishLaneLabel(const std::optional<QString> &lane)
{
    if (!lane)
        return todo_text::kPublishLanePending;
    return *lane == QLatin1String("auto") ? todo_text::kPublishLaneAuto : todo_text::kPublishLaneManual;
}

QString publishIntentTitle(const PublishIntentDto &intent)
{
    QStringList labels;
    for (const PublishTargetDto &t : intent.targets)
        labels << publishPlatformLabel(t.platform);
    const QString joined = labels.join(QStringLiteral(" · "));
    return joined.isEmpty() ? todo_text::kPublishUntitled : joined;
}

} // namespace velto
