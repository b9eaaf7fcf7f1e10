#pragma once
// Shares one care day with one contact: the day's preview, the contacts of the
// active space narrowed by a search, and the request. A chosen contact stays
// chosen while the search hides it.
//
// The service tells nobody of a request, so the request's card goes with it into
// the direct conversation with the recipient, where they answer it. That way is set
// up before the request is made (no request whose card could not go); when the card
// still does not go, the request exists, and sending again to the same contact sends
// only its card.
#include "care/care_event.h"
#include "messaging/contacts_api_service.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velto {

class AppContainer;
class VeltoBusyButton;

// The contacts that match `search`: case ignored on both sides, against the
// username or, without one, the whole account id; in the list's order.
QList<ContactEntry> filterShareContacts(const QList<ContactEntry> &contacts, const QString &search);

class ShareContactModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AccountRole = Qt::UserRole + 1, ChosenRole };
    using QAbstractListModel::QAbstractListModel;
    void setContacts(QList<ContactEntry> contacts, const QString &chosen);
    const QList<ContactEntry> &contacts() const { return m_contacts; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ContactEntry> m_contacts;
    QString m_chosen;
};

class ShareContactDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class ShareRequestSheet : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, NoMatch, List };

    ShareRequestSheet(AppContainer &c, CareEvent event, QWidget *parent = nullptr);

    // Opens the sheet over `anchor`'s window; completes when it closes.
    static QCoro::Task<> ask(QWidget *anchor, AppContainer &c, CareEvent event);

    View view() const { return m_view; }
    QString chosenAccountId() const { return m_chosenId; }
    bool isSending() const { return m_sending; }
    // The request made for the chosen contact whose card has yet to go, if any.
    std::optional<QString> undeliveredShareId() const;
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    ShareContactModel *model() const { return m_model; }
    VeltoBusyButton *sendButton() const { return m_send; }
    QPushButton *closeButton() const { return m_close; }

    void choose(const ContactEntry &contact);
    void send();

private:
    void render();
    static QCoro::Task<> runSend(QPointer<ShareRequestSheet> self, AppContainer *c, CareEvent event, QString accountId,
                                 QString name, std::optional<QString> madeShareId);
    void sendingEnded();

    AppContainer &m_c;
    CareEvent m_event;
    View m_view = View::Loading;
    QString m_chosenId;
    QString m_chosenName;
    bool m_sending = false;
    // A request made whose card did not reach the conversation: its recipient and id.
    struct MadeRequest {
        QString accountId;
        QString shareId;
    };
    std::optional<MadeRequest> m_made;
    QPushButton *m_close;
    QLineEdit *m_search;
    QStackedWidget *m_stack;
    QListView *m_list;
    ShareContactModel *m_model;
    VeltoBusyButton *m_send;
};

} // namespace velto
