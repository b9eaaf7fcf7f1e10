#pragma once
// The room's sheets: its members, the hosts' pending join requests and the trust
// panel. The two lists follow the room's state while open, so a decision or a
// reload refreshes them in place.
#include "foundation/async_value.h"
#include "rooms/rooms_api_service.h"

#include <QAbstractListModel>
#include <QStackedWidget>
#include <QStyledItemDelegate>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace velto {

class RoomState;

// The body of a room's list sheet: a placeholder while loading, a failure line, an
// empty line, or the rows in a scrolling column.
class RoomListPane : public QStackedWidget {
    Q_OBJECT
public:
    RoomListPane(int skeletonCards, const QString &failure, const QString &empty, QWidget *parent = nullptr);
    // Shows the state of `value`. Answers true when it holds rows to add; the old
    // rows are gone then.
    template <class T>
    bool follow(const AsyncValue<QList<T>> &value)
    {
        if (value.isLoading()) {
            setCurrentWidget(m_loading);
            return false;
        }
        if (!value.hasValue()) {
            setCurrentWidget(m_failed);
            return false;
        }
        clearRows();
        setCurrentWidget(value.value->isEmpty() ? m_empty : m_scroll);
        return !value.value->isEmpty();
    }
    QWidget *rowParent() const { return m_listPage; }
    void addRow(QWidget *row);
    const QList<QWidget *> &rows() const { return m_rows; }
    // "loading", "error", "empty" or "list".
    QString showing() const;

private:
    void clearRows();
    QWidget *m_loading;
    QWidget *m_failed;
    QWidget *m_empty;
    QWidget *m_scroll;
    QWidget *m_listPage;
    QVBoxLayout *m_listLayout;
    QList<QWidget *> m_rows;
};

// Under a member's name: the tier's label, and " · 메시지 N" when N is above 0.
QString memberSubtitle(const RoomMember &member);

// A room's members as rows of one list: the name (with " (나)" on the own row), the
// role when it is a host's, the tier and the subtitle. A room can hold thousands.
class RoomMembersModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, TierColorRole, HostRole };

    using QAbstractListModel::QAbstractListModel;
    void setMembers(QList<RoomMember> members);
    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the name; AccessibleText: the name, the role and the subtitle.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<RoomMember> m_members;
};

// Paints a member row: the tier dot, the name cut to fit, a host badge, the subtitle.
class RoomMemberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class MemberListSheet : public QWidget {
    Q_OBJECT
public:
    MemberListSheet(RoomState *state, QWidget *parent = nullptr);
    QLabel *countLabel() const { return m_count; }
    QListView *list() const { return m_list; }
    RoomMembersModel *model() const { return m_model; }
    // "loading", "error" or "list".
    QString showing() const;

private:
    void refresh();
    QPointer<RoomState> m_state;
    QLabel *m_count;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QLabel *m_failed;
    QListView *m_list;
    RoomMembersModel *m_model;
};

class JoinRequestsSheet : public QWidget {
    Q_OBJECT
public:
    // `onFailure` shows a failed decision (the room screen's notice).
    JoinRequestsSheet(RoomState *state, std::function<void(const QString &)> onFailure, QWidget *parent = nullptr);
    // "loading", "error", "empty" or "list".
    QString showing() const;
    // One row per request, in order: its display name, then its join message if any.
    QStringList rowTexts() const;
    void decide(const QString &spaceId, const QString &decision);
    QList<QWidget *> rows() const { return m_pane->rows(); }

private:
    void refresh();
    QPointer<RoomState> m_state;
    std::function<void(const QString &)> m_onFailure;
    RoomListPane *m_pane;
};

// The menu of another member's message: "답장", "복사" and "신고" for everyone and,
// for hosts, the actions on the message and its sender under "관리자". Picking an
// entry emits its value ("reply", "copy", "report", "takedown", "mute", "warn",
// "ban"); the sheet that holds it closes with that value.
class MessageMenuSheet : public QWidget {
    Q_OBJECT
public:
    MessageMenuSheet(bool host, QWidget *parent = nullptr);
    // The entries' buttons in order, and the value each one emits.
    const QList<QPushButton *> &entries() const { return m_entries; }
    QPushButton *entry(const QString &value) const;

signals:
    void chosen(const QString &value);

private:
    QList<QPushButton *> m_entries;
};

// "신고 사유": one row per reason; picking one emits its label, which is the reason sent.
class ReportReasonSheet : public QWidget {
    Q_OBJECT
public:
    explicit ReportReasonSheet(QWidget *parent = nullptr);
    const QList<QPushButton *> &entries() const { return m_entries; }

signals:
    void chosen(const QString &reason);

private:
    QList<QPushButton *> m_entries;
};

// The room's trust shares as they were when it opened, and what the service knows
// and does not know here. `close` is the "닫기" button.
class TrustPanelSheet : public QWidget {
    Q_OBJECT
public:
    TrustPanelSheet(std::optional<TrustBreakdown> breakdown, QWidget *parent = nullptr);
    QPushButton *closeButton() const { return m_close; }

signals:
    void closeRequested();

private:
    QPushButton *m_close;
};

} // namespace velto
