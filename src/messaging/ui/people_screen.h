#pragma once
// "/people": the contacts of the active space. Contacts are added through invites
// (make one, enter someone's token, or find a user name and make one for them),
// blocked and unblocked from a row's menu, and a tap opens a direct conversation
// under the life or the work identity.
#include "core/auth_session.h"
#include "foundation/app_container.h"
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
class QMenu;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class VeltoAppBar;
class VeltoPullToRefresh;
class VeltoBusyButton;

// The contacts in the service's order, with what the rows show worked out once.
class ContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AccountIdRole = Qt::UserRole + 1, InitialRole, BlockedRole };
    using QAbstractListModel::QAbstractListModel;

    void setContacts(QList<ContactEntry> contacts);
    const ContactEntry &contact(int row) const { return m_contacts.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Row {
        QString name;
        QString initial;
    };
    QList<ContactEntry> m_contacts;
    QList<Row> m_rows;
};

// Paints a contact row: the initial's circle, the name, "차단됨" under a blocked
// one (dimmed), and the more button on the right.
class ContactDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kMoreWidth = 48;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class AddContactSheet;

class PeopleScreen : public QWidget {
    Q_OBJECT
public:
    PeopleScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);
    ~PeopleScreen() override;

    // "loading", "error", "empty" or "list".
    QString bodyState() const;
    QListView *list() const { return m_list; }
    ContactListModel *model() const { return m_model; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *errorLabel() const { return m_errorText; }
    QPushButton *emptyInviteButton() const { return m_emptyInvite; }
    VeltoPullToRefresh *pullToRefresh() const { return m_pull; }
    // The add-contact sheet open now, or null.
    AddContactSheet *addContactSheet() const { return m_sheet; }

    void showAddContactSheet();
    // The row's menu, opened at the row (its one action blocks or unblocks).
    QMenu *openMenu(int row);
    // Opens the conversation with the contact of `row` (nothing for a blocked one).
    void activateRow(int row);
    QCoro::Task<> handleAction(ContactEntry contact, bool block);
    QCoro::Task<> openConversation(ContactEntry contact);
    // The identity sheet: the space chosen, or none when it was dismissed.
    QCoro::Task<std::optional<VeltoSpace>> pickIdentity();

signals:
    void conversationOpened(const QString &location);
    void actionFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;

private:
    void render();
    // Reads the list again in place (nothing when a load is under way).
    void refreshQuietly();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    VeltoAppBar *m_bar;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_error;
    QLabel *m_errorText;
    QPushButton *m_retry;
    QWidget *m_empty;
    QPushButton *m_emptyInvite = nullptr;
    QListView *m_list;
    ContactListModel *m_model;
    VeltoPullToRefresh *m_pull;
    QPointer<AddContactSheet> m_sheet;
    QMetaObject::Connection m_sheetClosed;
    bool m_shownContent = false; // the list or the empty state has been shown
    bool m_shownBefore = false;
};

// The add-contact sheet's content: three tabs (make an invite, enter a token,
// search), each with its own busy flag, texts and error.
class AddContactSheet : public QWidget {
    Q_OBJECT
public:
    AddContactSheet(AppContainer &container, QWidget *screen, QWidget *parent = nullptr);

    int tab() const { return m_tab; }
    void selectTab(int tab);
    QPushButton *tabButton(int tab) const { return m_tabs.value(tab); }

    // Create tab.
    VeltoBusyButton *createButton() const { return m_create; }
    QPushButton *newInviteButton() const { return m_newInvite; }
    QLabel *tokenField() const { return m_tokenValue; }
    QLabel *codeField() const { return m_codeValue; }
    QPushButton *copyTokenButton() const { return m_copyToken; }
    QPushButton *copyCodeButton() const { return m_copyCode; }
    bool createBusy() const { return m_createBusy; }
    // Enter-code tab.
    QLineEdit *tokenInput() const { return m_tokenInput; }
    VeltoBusyButton *redeemButton() const { return m_redeem; }
    QString redeemError() const { return m_redeemError; }
    bool redeemBusy() const { return m_redeemBusy; }
    // Search tab.
    QLineEdit *searchInput() const { return m_query; }
    VeltoBusyButton *searchButton() const { return m_search; }
    QLabel *searchErrorLabel() const { return m_searchErrorLabel; }
    QLabel *noResultsLabel() const { return m_noResults; }
    bool searchBusy() const { return m_searchBusy; }
    bool hasResults() const { return m_results.has_value(); }
    // The "초대" button of the result at `index`, or null.
    QPushButton *resultInviteButton(int index) const { return m_resultInvites.value(index); }

    QCoro::Task<> createInvite();
    QCoro::Task<> redeemInvite();
    QCoro::Task<> runSearch();
    QCoro::Task<> sendInvite(ContactSearchResult result);

signals:
    void stateChanged();
    // A redeem succeeded: the sheet is to close.
    void redeemed();

private:
    QWidget *buildCreateTab();
    QWidget *buildRedeemTab();
    QWidget *buildSearchTab();
    QWidget *copyableField(const QString &label, QLabel **value, QPushButton **copy);
    void copy(const QString &value);
    void render();

    AppContainer &m_c;
    QPointer<QWidget> m_screen;
    int m_tab = 0;
    QList<QPushButton *> m_tabs;
    QStackedWidget *m_pages;
    // create
    bool m_createBusy = false;
    std::optional<ContactInviteResponse> m_invite;
    QWidget *m_createIntro;
    QWidget *m_createShown;
    VeltoBusyButton *m_create;
    QPushButton *m_newInvite;
    QLabel *m_tokenValue = nullptr;
    QLabel *m_codeValue = nullptr;
    QPushButton *m_copyToken = nullptr;
    QPushButton *m_copyCode = nullptr;
    // redeem
    QLineEdit *m_tokenInput;
    VeltoBusyButton *m_redeem;
    QLabel *m_redeemErrorLabel;
    bool m_redeemBusy = false;
    QString m_redeemError;
    // search
    QLineEdit *m_query;
    VeltoBusyButton *m_search;
    QLabel *m_searchErrorLabel;
    QLabel *m_noResults;
    QWidget *m_resultsBox;
    QVBoxLayout *m_resultsLayout;
    QList<QPushButton *> m_resultInvites;
    bool m_searchBusy = false;
    QString m_searchError;
    std::optional<QList<ContactSearchResult>> m_results;
    quint64 m_searchGeneration = 0;
};

} // namespace velto
