#pragma once
// The sheet in which the user prepares a listing as a gift: first a recipient among
// the people of the active space, then an optional message. Payment is not open:
// the last step ends at a disabled payment button, so the sheet sends nothing and
// stores nothing.
#include "commerce/commerce_records.h"
#include "commerce/ui/gift_recipients.h"

#include <QAbstractListModel>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <QCoroTask>
#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace velto {

class AppContainer;
class VeltoBottomSheet;

// The listing's first picture, loaded once for the sheet: the media id is resolved
// to its download address, fetched through a storage client with a size cap and
// decoded under a memory limit. A listing without pictures shows a box, a picture
// that cannot be had an image outline.
class ListingPicture : public QObject {
    Q_OBJECT
public:
    enum class State { None, Loading, Ready, Failed };
    static constexpr qint64 kMaxBytes = qint64(8) * 1024 * 1024;
    static constexpr int kSize = 56;

    ListingPicture(AppContainer &c, const Listing &listing, QObject *parent = nullptr);
    State state() const { return m_state; }
    const QImage &image() const { return m_image; }

signals:
    void changed();

private:
    static QCoro::Task<> load(QPointer<ListingPicture> self, AppContainer *c, QString mediaId);

    State m_state = State::None;
    QImage m_image;
};

// The recipients, loaded once for the sheet.
class RecipientSource : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };
    explicit RecipientSource(AppContainer &c, QObject *parent = nullptr);
    State state() const { return m_state; }
    const QList<GiftRecipient> &all() const { return m_all; }

signals:
    void changed();

private:
    static QCoro::Task<> load(QPointer<RecipientSource> self, AppContainer *c);

    State m_state = State::Loading;
    QList<GiftRecipient> m_all;
};

// The filtered recipients; the selected one is marked with a check.
class RecipientListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AccountRole = Qt::UserRole + 1, SelectedRole };
    using QAbstractListModel::QAbstractListModel;
    void setRecipients(QList<GiftRecipient> recipients);
    void setSelectedId(const QString &accountId);
    const QList<GiftRecipient> &recipients() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<GiftRecipient> m_rows;
    QString m_selected;
};

// A full-width payment button that can never be pressed: payment is not open yet.
class CheckoutPendingButton : public QPushButton {
    Q_OBJECT
public:
    explicit CheckoutPendingButton(const QString &label, QWidget *parent = nullptr);
};

class SelectRecipientPage : public QWidget {
    Q_OBJECT
public:
    using Continue = std::function<void(const QString &id, const QString &name)>;
    SelectRecipientPage(const Listing &listing, ListingPicture *picture, RecipientSource *recipients,
                        Continue onContinue, std::function<void()> onClose, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    RecipientListModel *model() const { return m_model; }
    QLabel *stateLine() const { return m_stateLine; }
    QPushButton *nextButton() const { return m_next; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *thumbnail() const { return m_thumb; }
    const QString &selectedId() const { return m_selectedId; }
    // Selects the entry at `row` of the shown list, as a tap does.
    void select(int row);

private:
    void refilter();

    RecipientSource *m_recipients;
    Continue m_continue;
    QToolButton *m_close;
    QWidget *m_thumb;
    QLineEdit *m_search;
    QListView *m_list;
    RecipientListModel *m_model;
    QLabel *m_stateLine;
    QPushButton *m_next;
    QString m_selectedId;
    QString m_selectedName;
};

class WriteMessagePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxMessage = 200;
    WriteMessagePage(const QString &recipientName, const QString &message, std::function<void()> onBack,
                     QWidget *parent = nullptr);

    QToolButton *backButton() const { return m_back; }
    QPlainTextEdit *messageField() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QLabel *recipientLine() const { return m_recipient; }
    CheckoutPendingButton *checkoutButton() const { return m_checkout; }

signals:
    void messageChanged(const QString &text);

private:
    QToolButton *m_back;
    QLabel *m_recipient;
    QPlainTextEdit *m_field;
    QLabel *m_counter;
    CheckoutPendingButton *m_checkout;
};

class GiftFlowSheet : public QWidget {
    Q_OBJECT
public:
    enum class Step { SelectRecipient, WriteMessage };

    GiftFlowSheet(AppContainer &c, Listing listing, QWidget *parent = nullptr);
    // Opens the sheet for `listing` over the window of `anchor`.
    static VeltoBottomSheet *open(QWidget *anchor, AppContainer &c, Listing listing);

    const Listing &listing() const { return m_listing; }
    Step step() const { return m_step; }
    const QString &recipientId() const { return m_recipientId; }
    const QString &recipientName() const { return m_recipientName; }
    const QString &message() const { return m_message; }
    SelectRecipientPage *recipientPage() const { return m_recipientPage; }
    WriteMessagePage *messagePage() const { return m_messagePage; }
    ListingPicture *picture() const { return m_picture; }
    RecipientSource *recipients() const { return m_recipients; }

private:
    void showSelectRecipient();
    void showWriteMessage();
    void close();

    Listing m_listing;
    ListingPicture *m_picture;
    RecipientSource *m_recipients;
    Step m_step = Step::SelectRecipient;
    QString m_recipientId;
    QString m_recipientName;
    QString m_message;
    QStackedWidget *m_pages;
    QPointer<SelectRecipientPage> m_recipientPage;
    QPointer<WriteMessagePage> m_messagePage;
};

} // namespace velto
