#pragma once
// A room's timeline for the message list view: one model over the room's merged
// messages (oldest at the top) and a painted delegate for the received, sent and
// moderated bubbles. The model passes the room's row changes on as inserts,
// removals and data changes, and its resets as resets.
#include "rooms/room_state.h"
#include "rooms/rooms_api_service.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <functional>

namespace velto {

// The sender tiers, by their colour and spoken label; any unknown label is incognito.
enum class RoomTier { Gold, Persona, Incognito };
RoomTier parseTrustLabel(const QString &label);
QString tierLabel(RoomTier tier);
QColor tierColor(RoomTier tier);
// A creation time as local "HH:mm"; "" when it does not parse.
QString formatRoomTime(const QString &iso);
// "방장" for an owner, "운영자" for an admin; "" for anyone else.
QString hostRoleText(const QString &role);
// The size for a row's small lines (names, times, badges) beside `body`.
QFont roomSmallFont(const QFont &body);
// A host's badge filling `box`, in the painter's font: accent on the accent tint.
void paintHostBadge(QPainter *painter, const QRect &box, const QString &role);

class RoomTimelineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MineRole = Qt::UserRole + 1, ModeratedRole, MessageIdRole };

    // `isMine` tells own messages (the login the rooms client acts as).
    RoomTimelineModel(RoomMessagesNotifier *messages, std::function<bool(const RoomMessage &)> isMine,
                      QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const RoomMessage &messageAt(int row) const;
    bool isMine(int row) const;
    // The room's members, so that a sender reads by the name the room gives them
    // (their room alias) rather than by their space id.
    void setMembers(const QList<RoomMember> &members);
    // The member's room name when the sender is a known member, else the short space id.
    QString senderName(const RoomMessage &m) const;

private:
    QPointer<RoomMessagesNotifier> m_messages;
    std::function<bool(const RoomMessage &)> m_isMine;
    QHash<QString, QString> m_memberNames; // space id -> the member's room name
    int m_count = 0;
};

class RoomTimelineDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 6.0;
    static constexpr int kBlurCacheKiB = 8 * 1024;

    explicit RoomTimelineDelegate(QObject *parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How many blurred texts were made (each message and width once).
    int blursMade() const { return m_blursMade; }

private:
    struct Layout;
    Layout layoutFor(const RoomTimelineModel &model, int row, int width) const;
    QPixmap blurred(const RoomMessage &m, const QSize &box) const;

    mutable QCache<QString, QPixmap> m_blurs;
    mutable int m_blursMade = 0;
};

// A Gaussian blur (three box passes) of an image with alpha, in place.
void blurImage(QImage &image, double sigma);

} // namespace velto
