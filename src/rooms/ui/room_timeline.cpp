/*
 * Turns a room's messages into a list view's timeline: a model that mirrors the message notifier's
 * row changes, and a delegate that computes each row's geometry and paints it. The notifier's
 * aboutTo signals open the model's begin calls, and its done signals update the stored count
 * before the matching end call. As a result, rowCount stays at the old count while the view lets
 * go of rows. The delegate depends on the model's messageAt, isMine and senderName. It measures
 * and paints from the same layoutFor result, so heights and drawing agree. Moderated bubbles are
 * drawn from a blurred rendering of their text, cached per message id and width and limited by
 * size in KiB.
 */
#include "rooms/ui/room_timeline.h"

#include "rooms/room_state.h"
#include "rooms/ui/room_texts.h"
#include "ui/theme/velto_theme.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace velto {

// The match is exact and case-sensitive, so "Gold", "" or any other value falls through to
// Incognito.
RoomTier parseTrustLabel(const QString &label)
{
    if (label == QLatin1String("gold"))
        return RoomTier::Gold;
    if (label == QLatin1String("persona"))
        return RoomTier::Persona;
    return RoomTier::Incognito;
}

// Incognito breaks out to the final return, so an out-of-range enum value also gets the incognito
// label.
QString tierLabel(RoomTier tier)
{
    switch (tier) {
    case RoomTier::Gold:
        return rooms_texts::tierGold;
    case RoomTier::Persona:
        return rooms_texts::tierPersona;
    case RoomTier::Incognito:
        break;
    }
    return rooms_texts::tierIncognito;
}

// Gold takes the theme's accent, Persona the theme's gold, and anything else the tertiary text
// colour.
QColor tierColor(RoomTier tier)
{
    switch (tier) {
    case RoomTier::Gold:
        return veltoColors().accent;
    case RoomTier::Persona:
        return veltoColors().gold;
    case RoomTier::Incognito:
        break;
    }
    return veltoColors().textTertiary;
}

// Up to three parses: with milliseconds, then plain ISO, then with any longer fraction cut to
// three digits. Blank or unparsable input gives an empty string, which drops the time from the
// spoken text and paints nothing.
QString formatRoomTime(const QString &iso)
{
    if (iso.trimmed().isEmpty())
        return {};
    QDateTime at = QDateTime::fromString(iso.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(iso.trimmed(), Qt::ISODate);
    if (!at.isValid()) {
        // Fractions longer than milliseconds: keep three digits.
        static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
        QString trimmed = iso.trimmed();
        trimmed.replace(longFraction, QStringLiteral("\\1"));
        at = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    // A string carrying an offset or "Z" is moved into local time before formatting.
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

QString hostRoleText(const QString &role)
{
    if (role == QLatin1String("owner"))
        return rooms_texts::owner;
    if (role == QLatin1String("admin"))
        return rooms_texts::admin;
    return {};
}

QFont roomSmallFont(const QFont &body)
{
    QFont f = body;
    // Example: a 10pt body gives 8.5pt, while 8pt would give 6.8 and is raised to 7. A font sized
    // in pixels reports a point size of -1, which also lands on 7.
    f.setPointSizeF(std::max(7.0, body.pointSizeF() * 0.85));
    return f;
}

void paintHostBadge(QPainter *painter, const QRect &box, const QString &role)
{
    const VeltoColors &c = veltoColors();
    // The pen and brush change inside save/restore, so the caller's header drawing keeps its own
    // pen. The font is the caller's.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.accentSubtle);
    painter->drawRoundedRect(box, 4, 4);
    painter->setPen(c.accent);
    painter->drawText(box, Qt::AlignCenter, hostRoleText(role));
    painter->restore();
}

// ---- model ----------------------------------------------------------------------

RoomTimelineModel::RoomTimelineModel(RoomMessagesNotifier *messages, std::function<bool(const RoomMessage &)> isMine,
                                     QObject *parent)
    : QAbstractListModel(parent), m_messages(messages), m_isMine(std::move(isMine)),
      m_count(int(messages->messages().size()))
{
    // Each change is announced while the rows are still as they were, and finished once
    // they are as they now are.
    connect(messages, &RoomMessagesNotifier::aboutToReset, this, [this] { beginResetModel(); });
    // The notifier is held by QPointer; once it is gone the model resets to zero rows instead of
    // reading a dead list.
    connect(messages, &RoomMessagesNotifier::reset, this, [this] {
        m_count = m_messages ? int(m_messages->messages().size()) : 0;
        endResetModel();
    });
    connect(messages, &RoomMessagesNotifier::rowsAboutToBeInserted, this,
            [this](int first, int count) { beginInsertRows({}, first, first + count - 1); });
    // The count moves only here, after the notifier has its new rows, so rowCount reports the old
    // count between beginInsertRows and endInsertRows.
    connect(messages, &RoomMessagesNotifier::rowsInserted, this, [this](int, int count) {
        m_count += count;
        endInsertRows();
    });
    // The rows are still held while the view lets go of them.
    connect(messages, &RoomMessagesNotifier::rowsAboutToBeRemoved, this,
            [this](int first, int count) { beginRemoveRows({}, first, first + count - 1); });
    connect(messages, &RoomMessagesNotifier::rowsRemoved, this, [this](int, int count) {
        m_count -= count;
        endRemoveRows();
    });
    // Only the one row is refreshed; its geometry is recomputed through sizeHint when the view
    // asks again.
    connect(messages, &RoomMessagesNotifier::rowChanged, this, [this](int row) {
        const QModelIndex at = index(row);
        emit dataChanged(at, at);
    });
}

// A flat list: any valid parent has no children.
int RoomTimelineModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_count; }

// Reads the notifier's list directly, so row must be below rowCount.
const RoomMessage &RoomTimelineModel::messageAt(int row) const { return m_messages->messages().at(row); }

// With no predicate every message counts as someone else's.
bool RoomTimelineModel::isMine(int row) const { return m_isMine && m_isMine(messageAt(row)); }

void RoomTimelineModel::setMembers(const QList<RoomMember> &members)
{
    // If two members share a space id, the later one's name wins, because insert replaces.
    QHash<QString, QString> names;
    for (const RoomMember &member : members)
        names.insert(member.spaceId, member.displayName());
    // An unchanged map emits nothing, so resending the same members repaints nothing.
    if (names == m_memberNames)
        return;
    m_memberNames = std::move(names);
    // Any row's sender may have been renamed, so the whole range is refreshed.
    if (m_count > 0)
        emit dataChanged(index(0), index(m_count - 1));
}

QString RoomTimelineModel::senderName(const RoomMessage &m) const
{
    return m_memberNames.value(m.senderSpaceId, m.senderShort());
}

QVariant RoomTimelineModel::data(const QModelIndex &index, int role) const
{
    // Guards against rows past the stored count and against a notifier that has gone away.
    if (!index.isValid() || index.row() >= m_count || !m_messages)
        return {};
    const RoomMessage &m = messageAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m.isModerated ? rooms_texts::moderated : m.content;
    case Qt::AccessibleTextRole: {
        if (m.isModerated)
            return senderName(m) + QStringLiteral(", ") + rooms_texts::moderated;
        // Own messages are read as "content, HH:mm"; others add the name and the tier in front.
        // When the time does not parse, the string ends in ", ".
        const QString who = isMine(index.row()) ? QString()
                                                : senderName(m) + QStringLiteral(", ") +
                                                      tierLabel(parseTrustLabel(m.trustLabel)) + QStringLiteral(", ");
        return who + m.content + QStringLiteral(", ") + formatRoomTime(m.createdAt);
    }
    case MineRole:
        return isMine(index.row());
    case ModeratedRole:
        return m.isModerated;
    case MessageIdRole:
        return m.messageId;
    default:
        return {};
    }
}

// ---- delegate -------------------------------------------------------------------

namespace {
// kSide is the margin on both sides, and kGap is split half above and half below each row.
constexpr int kSide = 16;
constexpr int kGap = 6;
constexpr int kDot = 8;
constexpr int kPadH = 12;
constexpr int kPadV = 8;

// Each corner has its own radius and is drawn as a quadratic curve. Sent bubbles pass 16,4,16,16,
// leaving the top-right nearly square; received bubbles square the top-left instead.
void roundedBox(QPainter *p, const QRectF &r, double tl, double tr, double br, double bl, const QColor &fill)
{
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    p->fillPath(path, fill);
}

// A running-sum box filter over each row, with a window of 2*radius+1 and edge pixels repeated.
// For radius 2 the window is 5 and the scale is 0.2. dst must be the same size as src.
void boxBlurH(const QImage &src, QImage &dst, int radius)
{
    const int w = src.width(), h = src.height();
    const double scale = 1.0 / (2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        double a = 0, r = 0, g = 0, b = 0;
        const auto add = [&](int x, double sign) {
            const QRgb px = in[std::clamp(x, 0, w - 1)];
            a += sign * qAlpha(px);
            r += sign * qRed(px);
            g += sign * qGreen(px);
            b += sign * qBlue(px);
        };
        // Seeds the sum with the window centred on x=0. The loop then writes each average and
        // slides the window one pixel right.
        for (int x = -radius; x <= radius; ++x)
            add(x, 1);
        for (int x = 0; x < w; ++x) {
            out[x] = qRgba(int(r * scale), int(g * scale), int(b * scale), int(a * scale));
            add(x + radius + 1, 1);
            add(x - radius, -1);
        }
    }
}
} // namespace

void blurImage(QImage &image, double sigma)
{
    // A null image or a sigma of zero or less leaves the image untouched.
    if (image.isNull() || sigma <= 0)
        return;
    // Averaging premultiplied channels keeps transparent pixels from tinting their coloured
    // neighbours.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this width approximate a Gaussian of `sigma`.
    const int radius = std::max(1, int(std::lround((std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0)));
    QImage tmp(image.size(), image.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurH(image, tmp, radius);
        // The vertical half of each pass is done by rotating 90 degrees, blurring rows and
        // rotating back, so a single row filter serves both directions.
        QImage t = tmp.transformed(QTransform().rotate(90));
        QImage t2(t.size(), t.format());
        boxBlurH(t, t2, radius);
        image = t2.transformed(QTransform().rotate(-90));
    }
}

// All rectangles are relative to the row's top-left, because paint translates there. dot and
// header stay empty for sent rows.
struct RoomTimelineDelegate::Layout {
    enum Kind { Received, Sent, Moderated } kind = Received;
    QRect dot, header, bubble, text, time;
    int height = 0;
};

// Blurred texts are kept by their size in KiB: a screenful of wide ones is a few
// megabytes, and scrolling through thousands of messages must not keep them all.
RoomTimelineDelegate::RoomTimelineDelegate(QObject *parent) : QAbstractItemDelegate(parent)
{
    // 8 * 1024 KiB, which is 8 MiB of blurred pixmaps.
    m_blurs.setMaxCost(kBlurCacheKiB);
}

// Both measuring and painting use the default QFont here, not the option's font, so the heights
// always match what is drawn.
RoomTimelineDelegate::Layout RoomTimelineDelegate::layoutFor(const RoomTimelineModel &model, int row, int width) const
{
    Layout l;
    const RoomMessage &m = model.messageAt(row);
    const bool mine = model.isMine(row);
    l.kind = m.isModerated ? Layout::Moderated : mine ? Layout::Sent : Layout::Received;
    const QFont body = QFont();
    const QFontMetrics fm(body);
    const QFontMetrics small(roomSmallFont(body));
    // Bubbles are at most 72% of the width and never narrower than 80. Example: width 500 gives
    // 360, leaving 336 for text.
    const int maxBubble = std::max(80, int(width * 0.72));
    const QString &text = m.content;
    const QRect natural =
        fm.boundingRect(QRect(0, 0, maxBubble - 2 * kPadH, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text);
    // A moderated bubble always takes the full maximum width whatever its text. Empty text still
    // gets a width of 1 and one line of height.
    const int textW = l.kind == Layout::Moderated ? maxBubble - 2 * kPadH : std::max(natural.width(), 1);
    const int textH = std::max(natural.height(), fm.height());
    const int bubbleW = textW + 2 * kPadH, bubbleH = textH + 2 * kPadV;
    int y = kGap / 2;
    if (l.kind == Layout::Sent) {
        l.bubble = QRect(width - kSide - bubbleW, y, bubbleW, bubbleH);
        const int timeW = small.horizontalAdvance(formatRoomTime(m.createdAt));
        l.time = QRect(l.bubble.left() - 6 - timeW, l.bubble.bottom() - small.height(), timeW, small.height());
    } else {
        // The dot is centred on the header line. Header and bubble both start at 16+8+8 = 32.
        l.dot = QRect(kSide, y + (small.height() - kDot) / 2, kDot, kDot);
        const int x = kSide + kDot + 8;
        l.header = QRect(x, y, width - x - kSide, small.height());
        y += small.height() + 2;
        l.bubble = QRect(x, y, bubbleW, bubbleH);
    }
    l.text = l.bubble.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    // Example: a single-line received row with small height 13 and body height 16. The bubble
    // starts at y=3+13+2=18 and is 32 tall, so its bottom is 49 and the row is 53.
    l.height = l.bubble.bottom() + 1 + kGap / 2;
    return l;
}

QSize RoomTimelineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only a RoomTimelineModel is understood; any other model, such as a proxy, gets rows of zero
    // height and nothing painted.
    const auto *model = qobject_cast<const RoomTimelineModel *>(index.model());
    if (!model)
        return {option.rect.width(), 0};
    return {option.rect.width(), layoutFor(*model, index.row(), option.rect.width()).height};
}

QPixmap RoomTimelineDelegate::blurred(const RoomMessage &m, const QSize &box) const
{
    // The key is the message id plus the width, so a resize makes new entries while the old ones
    // age out of the cache.
    const QString key = m.messageId + QLatin1Char('@') + QString::number(box.width());
    if (QPixmap *hit = m_blurs.object(key))
        return *hit;
    // A margin of 3*sigma (18 at sigma 6) lets the blur spread past the text before the crop back
    // to box.
    const int pad = int(std::ceil(3 * kBlurSigma));
    QImage image(box + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setPen(veltoColors().roomBubbleTheirsText);
        p.drawText(QRect(QPoint(pad, pad), box), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m.content);
    }
    blurImage(image, kBlurSigma);
    auto *pixmap = new QPixmap(QPixmap::fromImage(image.copy(pad, pad, box.width(), box.height())));
    ++m_blursMade;
    // The pixmap is copied out before insert because QCache deletes an object whose cost exceeds
    // its limit; after insert the cache owns the pointer.
    QPixmap out = *pixmap;
    // The cost is the size in KiB, at least 1. Example: 336x16 pixels * 4 bytes / 1024 = 21.
    m_blurs.insert(key, pixmap, std::max<qsizetype>(1, qsizetype(out.width()) * out.height() * 4 / 1024));
    return out;
}

void RoomTimelineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RoomTimelineModel *>(index.model());
    if (!model)
        return;
    const VeltoColors &c = veltoColors();
    const RoomMessage &m = model->messageAt(index.row());
    const Layout l = layoutFor(*model, index.row(), option.rect.width());
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont body = QFont();
    const QFont small = roomSmallFont(body);
    // The focus ring sits 2px outside the bubble and is drawn before it.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(c.accent, 1.5));
        painter->drawRoundedRect(QRectF(l.bubble).adjusted(-2, -2, 2, 2), 16, 16);
    }
    // Sent rows have no dot or header; the time sits to the left of the bubble, and the early
    // return still restores the painter.
    if (l.kind == Layout::Sent) {
        roundedBox(painter, l.bubble, 16, 4, 16, 16, c.roomBubbleMine);
        painter->setFont(body);
        painter->setPen(c.roomBubbleMineText);
        painter->drawText(l.text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m.content);
        painter->setFont(small);
        painter->setPen(c.textTertiary);
        painter->drawText(l.time, Qt::AlignRight | Qt::AlignBottom, formatRoomTime(m.createdAt));
        painter->restore();
        return;
    }
    const bool moderated = l.kind == Layout::Moderated;
    painter->setPen(Qt::NoPen);
    painter->setBrush(moderated ? c.textDisabled : tierColor(parseTrustLabel(m.trustLabel)));
    painter->drawEllipse(l.dot);
    // Header: the short name, a host badge, the time.
    painter->setFont(small);
    const QFontMetrics sfm(small);
    int x = l.header.left();
    painter->setPen(c.textSecondary);
    const QString name = model->senderName(m);
    painter->drawText(QRect(x, l.header.top(), sfm.horizontalAdvance(name) + 1, l.header.height()), Qt::AlignVCenter,
                      name);
    x += sfm.horizontalAdvance(name) + 6;
    const QString host = hostRoleText(m.senderRole);
    // Moderated rows show neither the host badge nor the time.
    if (!moderated && !host.isEmpty()) {
        const QRect badge(x, l.header.top(), sfm.horizontalAdvance(host) + 10, l.header.height());
        paintHostBadge(painter, badge, m.senderRole);
        x = badge.right() + 6;
    }
    if (!moderated) {
        painter->setPen(c.textTertiary);
        painter->drawText(QRect(x, l.header.top(), l.header.right() - x, l.header.height()), Qt::AlignVCenter,
                          formatRoomTime(m.createdAt));
        roundedBox(painter, l.bubble, 4, 16, 16, 16, c.roomBubbleTheirs);
        painter->setFont(body);
        painter->setPen(c.roomBubbleTheirsText);
        painter->drawText(l.text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m.content);
    } else {
        painter->setPen(QPen(c.border, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(l.bubble).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The text area is filled with the cached blur instead of the text, and the moderation
        // label is centred over the whole bubble.
        painter->drawPixmap(l.text.topLeft(), blurred(m, l.text.size()));
        painter->setFont(small);
        painter->setPen(c.textSecondary);
        painter->drawText(l.bubble, Qt::AlignCenter, rooms_texts::moderated);
    }
    painter->restore();
}

} // namespace velto
