#pragma once
// Role grants: look an account up by its id, see its grants, grant a further role
// with an optional reason, revoke an active grant; below, the read-only role
// catalog with the separation-of-duties roles marked.
#include "admin/admin_records.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class AdminApiService;
class AppContainer;
class Clock;
class NavigatorModel;
class ProgressRing;
class VeltoBusyButton;

// The text a refused grant shows for the refusal's detail code.
QString grantErrorText(const std::optional<QString> &detail);

// The second line of a grant row.
QString grantStatusLine(const AdminGrant &grant, const QDateTime &now);

// One grant: the role code and its state, the dates, and "회수" while active.
class GrantRow : public QWidget {
    Q_OBJECT
public:
    GrantRow(AdminGrant grant, const QDateTime &now, std::shared_ptr<AdminApiService> api,
             std::function<void()> onChange, QWidget *parent = nullptr);
    const AdminGrant &grant() const { return m_grant; }
    bool isActive() const { return m_active; }
    QString pillText() const;
    QString statusText() const;
    QPushButton *revokeButton() const { return m_revoke; } // null for an inactive grant
    bool isBusy() const { return m_busy; }

private:
    static QCoro::Task<> revoke(QPointer<GrantRow> self);
    void setBusy(bool busy);

    AdminGrant m_grant;
    bool m_active;
    std::shared_ptr<AdminApiService> m_api;
    std::function<void()> m_onChange;
    QLabel *m_pill;
    QLabel *m_status;
    QPushButton *m_revoke = nullptr;
    ProgressRing *m_spinner = nullptr;
    bool m_busy = false;
};

// The sheet that grants one of the offered roles.
class GrantSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReasonMax = 2000;
    GrantSheet(QString accountId, QStringList offered, std::shared_ptr<AdminApiService> api,
               std::function<void()> onChange, QWidget *parent = nullptr);
    QComboBox *roleBox() const { return m_role; }
    QPlainTextEdit *reasonField() const { return m_reason; }
    QLabel *errorLabel() const { return m_error; }
    VeltoBusyButton *submitButton() const { return m_submit; }
    QString chosenRole() const { return m_chosen; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    static QCoro::Task<> grant(QPointer<GrantSheet> self);

    QString m_accountId;
    QStringList m_offered;
    std::shared_ptr<AdminApiService> m_api;
    std::function<void()> m_onChange;
    QString m_chosen;
    QComboBox *m_role;
    QPlainTextEdit *m_reason;
    QLabel *m_error;
    VeltoBusyButton *m_submit;
};

// The read-only card of one catalog role.
class CatalogCard : public QWidget {
    Q_OBJECT
public:
    CatalogCard(const QString &role, const QStringList &permissions, QWidget *parent = nullptr);
    bool hasSodTag() const { return m_sod; }
    QString role() const { return m_role; }

private:
    QString m_role;
    bool m_sod;
};

class RbacScreen : public QWidget {
    Q_OBJECT
public:
    enum class Section { NoAccount, Waiting, Failed, Done };

    RbacScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~RbacScreen() override;

    // The catalog's state on show: Waiting (loading), Failed (blocked or error view), Done.
    Section catalogState() const;
    QWidget *catalogFailureView() const { return m_failure; }
    QLineEdit *lookupField() const { return m_lookupField; }
    QPushButton *lookupButton() const { return m_lookupButton; }
    Section grantsState() const { return m_section; }
    QString sectionText() const; // the section's text in the no-account, waiting and failed states
    QList<GrantRow *> rows() const;
    QPushButton *grantButton() const { return m_grantButton; } // null unless Done
    QList<CatalogCard *> catalogCards() const;
    std::optional<QString> lookedUp() const { return m_account; }
    // Roles that "역할 부여" offers now, in order.
    QStringList offeredRoles() const;

    void lookup();
    void refreshGrants();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void renderCatalog();
    void renderGrants();
    void fillGrants(QVBoxLayout *v);
    void openGrantSheet();
    static QCoro::Task<> loadGrants(QPointer<RbacScreen> self, std::shared_ptr<AdminApiService> api, QString account,
                                    quint64 generation);
    static QCoro::Task<> askGrant(QPointer<RbacScreen> self, QWidget *sheet);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ProviderWatch<AsyncProvider<RoleCatalog>>> m_catalogWatch;
    AsyncProvider<RoleCatalog> *m_catalog;
    QStackedWidget *m_stack;
    QWidget *m_failure = nullptr;
    QWidget *m_loading;
    QWidget *m_data = nullptr;
    QLineEdit *m_lookupField = nullptr;
    QPushButton *m_lookupButton = nullptr;
    QWidget *m_sectionHost = nullptr;
    QWidget *m_sectionBox = nullptr;
    QPushButton *m_grantButton = nullptr;
    QLabel *m_sectionLabel = nullptr;
    QStringList m_roles; // the catalog's codes, sorted
    std::optional<QString> m_account;
    Section m_section = Section::NoAccount;
    AsyncValue<QList<AdminGrant>> m_grants;
    quint64 m_generation = 0;
};

} // namespace velto
