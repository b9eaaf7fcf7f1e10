#pragma once
// "/consents": the account's legal consents with their state and policy version;
// the optional ones can be granted or withdrawn here.
#include "foundation/app_container.h"
#include "profile/account_data_api.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class ToggleSwitch;
class VeltoEmptyStateCard;

class ConsentManagementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kListTag = QStringLiteral("account.consents_list");
    static inline const QString kUpdateTag = QStringLiteral("account.consent_update");

    ConsentManagementScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    // "loading", "error" or "list".
    QString bodyState() const { return m_state; }
    VeltoEmptyStateCard *errorCard() const { return m_errorCard; }
    // The status line of a consent type as shown.
    QString statusText(const QString &type) const;
    // The switch of an optional consent (null while its row is busy or for a required one).
    ToggleSwitch *switchOf(const QString &type) const;
    // "동의됨" or "—" of a required consent.
    QString requiredMark(const QString &type) const;
    std::optional<QString> busyType() const { return m_busy; }

    void load();
    void setConsent(const QString &type, bool granted);

private:
    static QCoro::Task<> runLoad(QPointer<ConsentManagementScreen> self, QString token);
    static QCoro::Task<> runSet(QPointer<ConsentManagementScreen> self, QString token, QString type, bool granted);
    void onSession();
    void render();
    std::optional<QString> token() const;

    AppContainer &m_c;
    NavigatorModel &m_nav;
    QString m_state = QStringLiteral("loading");
    bool m_loading = true;
    bool m_loadRunning = false;
    std::optional<QString> m_error;
    ConsentRecords m_records;
    std::optional<QString> m_busy;
    QStackedWidget *m_body;
    QWidget *m_skeleton;
    QWidget *m_errorPage;
    VeltoEmptyStateCard *m_errorCard = nullptr;
    QWidget *m_list = nullptr;
    QHash<QString, QWidget *> m_rows;
};

} // namespace velto
