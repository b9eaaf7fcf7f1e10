#pragma once
// The moderation queue's records: the five kinds of open item and one row shape
// that every kind's report is read into, so that the queue draws one card for all.
// Report contents are never part of a row: conversations are end-to-end encrypted,
// so a row carries only the reason, the target and whether evidence is attached.
#include "foundation/json.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <array>
#include <optional>

namespace velto {

// In this order in the filter.
enum class ModQueueKind { stickerPack, stickerReport, messageReport, roomReport, matchReport };

inline constexpr std::array<ModQueueKind, 5> kModQueueKinds{ModQueueKind::stickerPack, ModQueueKind::stickerReport,
                                                            ModQueueKind::messageReport, ModQueueKind::roomReport,
                                                            ModQueueKind::matchReport};

// The kind's Korean label ("스티커팩 심사", ...).
QString modQueueKindLabel(ModQueueKind kind);
// The permission the service asks for the kind's queue.
QString modQueuePermission(ModQueueKind kind);

struct ModQueueRow {
    ModQueueKind kind = ModQueueKind::stickerPack;
    QString id; // the report id, or the pack id for a sticker pack
    QString title;
    QString subtitle;
    QString status;
    bool hasEvidence = false;

    bool operator==(const ModQueueRow &) const = default;

    // One element of the kind's queue answer. A missing or non-text id, or a key of
    // the wrong type, is a FormatError.
    static ModQueueRow fromJson(ModQueueKind kind, const Json &json);
};

// A queue answer: a JSON array of the kind's objects (an empty body or null is the
// empty list); anything else, or one bad element, is a FormatError.
QList<ModQueueRow> readModQueueRows(ModQueueKind kind, const QByteArray &body);

// An id shown in part: more than 8 characters become the first 8 and "…".
QString shortId(const QString &text);

// The hours typed into the matching restriction dialog. Blanks around the number are
// dropped, a leading "+" is allowed, and only decimal digits count ("007" is 7,
// "0x10" does not parse). What does not parse, and anything below 1, is 24. There is
// no upper bound of the dialog's own, but the service keeps hours in a 32-bit field:
// a larger number is held at its largest value instead of wrapping around.
int parseSuspendHours(const QString &text);
inline constexpr int kDefaultSuspendHours = 24;

} // namespace velto

Q_DECLARE_METATYPE(velto::ModQueueRow)
