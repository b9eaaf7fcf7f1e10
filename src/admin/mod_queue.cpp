#include "admin/mod_queue.h"

#include "admin/admin_texts.h"
#include "foundation/errors.h"
#include "foundation/json_list.h"

#include <QTextBoundaryFinder>
#include <limits>

namespace velto {

namespace {

constexpr int kShortIdLength = 8;

// Reasons and actions come as whatever the reporting client sent: shown as text
// whatever their JSON type. Absent or null is none.
std::optional<QString> modTextForm(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromUtf8(dumpJson(*it));
}

QString modOrDash(const std::optional<QString> &value) { return value ? *value : admin_text::kModDash; }

QString modReason(const Json &object, const char *key)
{
    return admin_text::kModReasonPrefix + modOrDash(modTextForm(object, key));
}

QString modTarget(const JsonReader &r)
{
    const std::optional<QString> target = r.optString("reported_account_id");
    return target ? admin_text::kModTargetPrefix + shortId(*target) : admin_text::kModTargetUnknown;
}

} // namespace

QString modQueueKindLabel(ModQueueKind kind)
{
    switch (kind) {
    case ModQueueKind::stickerPack:
        return admin_text::kModKindStickerPack;
    case ModQueueKind::stickerReport:
        return admin_text::kModKindStickerReport;
    case ModQueueKind::messageReport:
        return admin_text::kModKindMessageReport;
    case ModQueueKind::roomReport:
        return admin_text::kModKindRoomReport;
    case ModQueueKind::matchReport:
        return admin_text::kModKindMatchReport;
    }
    return {};
}

QString modQueuePermission(ModQueueKind kind)
{
    return kind == ModQueueKind::stickerPack || kind == ModQueueKind::stickerReport
               ? QStringLiteral("moderation.ugc")
               : QStringLiteral("moderation.openchat");
}

QString shortId(const QString &text)
{
    // Counted as the reader sees characters, so a cut never splits one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == kShortIdLength) {
            const qsizetype cut = finder.position();
            return cut < text.size() ? text.left(cut) + QStringLiteral("…") : text;
        }
    }
    return text;
}

ModQueueRow ModQueueRow::fromJson(ModQueueKind kind, const Json &json)
{
    const JsonReader r(json, "ModQueueRow");
    ModQueueRow row;
    row.kind = kind;
    switch (kind) {
    case ModQueueKind::stickerPack: {
        row.id = r.reqString("pack_id");
        const std::optional<QString> name = r.optString("name");
        const std::optional<QString> code = modTextForm(json, "code");
        if (name && !name->isEmpty()) {
            row.title = *name;
        } else {
            // The code stands in for the name only as text.
            row.title = r.optString("code").value_or(admin_text::kModDash);
        }
        row.subtitle = admin_text::kModCodePrefix + modOrDash(code);
        if (const std::optional<QString> creator = r.optString("creator_account_id"))
            row.subtitle += admin_text::kModCreatorInfix + shortId(*creator);
        row.status = r.stringOr("status", QStringLiteral("pending_review"));
        break;
    }
    case ModQueueKind::stickerReport: {
        row.id = r.reqString("report_id");
        row.title = modReason(json, "reason");
        const std::optional<QString> detail = r.optString("detail");
        row.subtitle = detail && !detail->isEmpty()
                           ? *detail
                           : admin_text::kModPackPrefix + shortId(r.stringOr("pack_id", QString()));
        row.status = r.stringOr("status", QStringLiteral("open"));
        break;
    }
    case ModQueueKind::messageReport:
    case ModQueueKind::matchReport:
        row.id = r.reqString("report_id");
        row.title = modReason(json, "reason");
        row.subtitle = modTarget(r);
        row.status = r.stringOr("status", QStringLiteral("pending"));
        row.hasEvidence = r.boolOr("has_evidence", false);
        break;
    case ModQueueKind::roomReport: {
        row.id = r.reqString("report_id");
        row.title = modReason(json, "report_reason");
        const std::optional<QString> detail = r.optString("reason_detail");
        row.subtitle = detail && !detail->isEmpty()
                           ? *detail
                           : admin_text::kModRoomPrefix + shortId(r.stringOr("room_id", QString()));
        if (r.boolOr("reviewed", false)) {
            row.status = admin_text::kModReviewed;
            if (const std::optional<QString> action = modTextForm(json, "action_taken"))
                row.status += QStringLiteral(" · ") + *action;
        } else {
            row.status = admin_text::kModWaiting;
        }
        break;
    }
    }
    return row;
}

QList<ModQueueRow> readModQueueRows(ModQueueKind kind, const QByteArray &body)
{
    return readJsonList<ModQueueRow>(body, "moderation queue",
                                     [kind](const Json &element) { return ModQueueRow::fromJson(kind, element); });
}

int parseSuspendHours(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype i = trimmed.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i == trimmed.size())
        return kDefaultSuspendHours;
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    qint64 value = 0;
    for (; i < trimmed.size(); ++i) {
        const QChar ch = trimmed.at(i);
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return kDefaultSuspendHours;
        // Held at the top as soon as it gets there, so no digit count can overflow.
        value = std::min(kMax, value * 10 + (ch.unicode() - '0'));
    }
    return value < 1 ? kDefaultSuspendHours : int(value);
}

} // namespace velto
