#pragma once
// The hand-off picker: a bottom sheet in which the member chooses who receives a
// to-do (or reviews it) and may add a short memo. Contacts come from the contact
// list, blocked ones left out, as the in-house team; external recipients form a
// second group whose choice shows what is shared and waits a moment before it
// closes. The picker only chooses: it sends nothing but the contact list request.
#include "foundation/app_container.h"
#include "foundation/json.h"

#include <QAbstractListModel>
#include <QMetaType>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace velto {

class Clock;
class ContactsListNotifier;
class VeltoBusyButton;
struct ContactEntry;

struct HandoffPickerResult {
    QString accountId;
    bool isExternal = false;
    std::optional<QString> memo; // trimmed; none when blank
    bool operator==(const HandoffPickerResult &) const = default;
};

struct HandoffContact {
    QString accountId;
    QString displayName;
    QString label;
    bool isExternal = false;

    // A contact of the list: its user name, or the short form of its id.
    static HandoffContact fromEntry(const ContactEntry &entry);
    // {"account_id", "display_name", ["label"]}; a FormatError otherwise.
    static HandoffContact external(const Json &json);
    bool operator==(const HandoffContact &) const = default;
};

// The tiles: section headers and contacts in one list; headers cannot be chosen.
class HandoffContactModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ContactRole = Qt::UserRole + 1, HeaderRole, SelectedRole };
    using QAbstractListModel::QAbstractListModel;
    void setContacts(const QList<HandoffContact> &contacts);
    void setSelected(const QString &accountId, bool isExternal);
    // -1 when the row is a header.
    int contactIndex(int row) const;
    int rowOf(const QString &accountId, bool isExternal) const;
    const QList<HandoffContact> &contacts() const { return m_contacts; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row {
        QString header; // empty for a contact row
        int contact = -1;
    };
    QList<HandoffContact> m_contacts;
    QList<Row> m_rows;
    int m_selected = -1;
};

class HandoffContactDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The sheet's content once the contacts are known.
class HandoffPickerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kExternalConfirmMs = 400;

    HandoffPickerSheet(QString title, QList<HandoffContact> contacts, std::shared_ptr<Clock> clock,
                       QWidget *parent = nullptr);

    std::optional<HandoffContact> selected() const { return m_selected; }
    bool confirming() const { return m_confirming; }
    QListView *contactList() const { return m_list; }
    HandoffContactModel *model() const { return m_model; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *warning() const { return m_warning; }
    QLabel *warningName() const { return m_warningName; }
    QPlainTextEdit *memoField() const { return m_memo; }
    QPushButton *cancelButton() const { return m_cancel; }
    VeltoBusyButton *confirmButton() const { return m_confirm; }

    void select(int contactIndex);
    void confirm();

signals:
    void picked(const velto::HandoffPickerResult &result);
    void cancelled();

private:
    QCoro::Task<> confirmLater(HandoffContact contact);
    void refresh();

    QString m_title;
    QList<HandoffContact> m_contacts;
    std::shared_ptr<Clock> m_clock;
    std::optional<HandoffContact> m_selected;
    bool m_confirming = false;
    QListView *m_list;
    HandoffContactModel *m_model;
    QLabel *m_empty;
    QWidget *m_warning;
    QLabel *m_warningName;
    QPlainTextEdit *m_memo;
    QPushButton *m_cancel;
    VeltoBusyButton *m_confirm;
};

// The sheet's content while the contact list loads, fails or arrives.
class HandoffPickerSheetConnected : public QWidget {
    Q_OBJECT
public:
    HandoffPickerSheetConnected(AppContainer &c, QString title, QList<HandoffContact> externals,
                                QWidget *parent = nullptr);

    // "loading", "error" or "sheet".
    QString face() const;
    HandoffPickerSheet *sheet() const { return m_sheet; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *closeButton() const { return m_close; }

signals:
    void picked(const velto::HandoffPickerResult &result);
    void cancelled();

private:
    void present();

    AppContainer &m_c;
    QString m_title;
    QList<HandoffContact> m_externals;
    ContactsListNotifier &m_contacts;
    std::shared_ptr<Clock> m_clock;
    QStackedWidget *m_faces;
    QPushButton *m_retry;
    QPushButton *m_close;
    QWidget *m_sheetPage;
    HandoffPickerSheet *m_sheet = nullptr;
};

// Opens the picker over `anchor`'s window and waits: the choice, or none when the
// sheet was closed without one. No entry supplies external recipients yet.
QCoro::Task<std::optional<HandoffPickerResult>> showHandoffPicker(AppContainer &c, QWidget *anchor, QString title);

} // namespace velto

Q_DECLARE_METATYPE(velto::HandoffPickerResult)
Q_DECLARE_METATYPE(velto::HandoffContact)
