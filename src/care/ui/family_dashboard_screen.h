#pragma once
// The home of family safety: the illustration, what this screen never shows, the
// coming week's care days, the way to the care list, and the family pacts with
// their accept and reject actions and the SOS button.
#include "care/pacts_api_service.h"
#include "foundation/provider_watch.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velto {

class AppContainer;
class CareQuietCardFeed;
class NavigatorModel;
class VeltoBusyButton;

// One pact: the partner's lettered circle and short label, a subtitle and the
// badge; a pact proposed to this user adds "수락" and "거절".
class PactRow : public QWidget {
    Q_OBJECT
public:
    PactRow(AppContainer &c, PactResponse pact, QWidget *parent = nullptr);

    const PactResponse &pact() const { return m_pact; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *badge() const { return m_badge; }
    QPushButton *acceptButton() const { return m_accept; } // null unless the pact waits for this user
    QPushButton *rejectButton() const { return m_reject; }
    bool isBusy() const { return m_busy; }

    void accept();
    void reject();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void setBusy(bool busy);
    static QCoro::Task<> runAccept(QPointer<PactRow> self);
    static QCoro::Task<> runReject(QPointer<PactRow> self);

    AppContainer &m_c;
    PactResponse m_pact;
    bool m_busy = false;
    QLabel *m_subtitle;
    QLabel *m_badge;
    QPushButton *m_accept = nullptr;
    QPushButton *m_reject = nullptr;
};

// The SOS button for the active pacts, with the receipt of the last SOS sent.
class SosSection : public QWidget {
    Q_OBJECT
public:
    SosSection(AppContainer &c, QList<PactResponse> active, QWidget *parent = nullptr);

    VeltoBusyButton *sosButton() const { return m_button; }
    QWidget *receiptCard() const { return m_receipt; } // null until an SOS went out
    std::optional<SOSResponse> receipt() const { return m_last; }
    bool isBusy() const { return m_busy; }

    // One active pact: asks first; several: a sheet to pick one, which sends at once.
    void press();

private:
    static QCoro::Task<> confirmAndSend(QPointer<SosSection> self);
    static QCoro::Task<> pickAndSend(QPointer<SosSection> self);
    static QCoro::Task<> send(QPointer<SosSection> self, QString pactId);
    void showReceipt();

    AppContainer &m_c;
    QList<PactResponse> m_active;
    bool m_busy = false;
    std::optional<SOSResponse> m_last;
    QVBoxLayout *m_column;
    QWidget *m_receipt = nullptr;
    VeltoBusyButton *m_button;
};

class FamilyDashboardScreen : public QWidget {
    Q_OBJECT
public:
    enum class PactView { Loading, Failed, Pacts };

    FamilyDashboardScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~FamilyDashboardScreen() override;

    PactView pactView() const { return m_pactView; }
    CareQuietCardFeed *feed() const { return m_feed; }
    QList<PactRow *> rows() const { return m_rows; }
    SosSection *sosSection() const { return m_sos; }
    QWidget *pactSection() const { return m_pactContent; }
    QToolButton *eventsAction() const { return m_eventsAction; }
    QToolButton *addPactAction() const { return m_addAction; }
    QPushButton *eventsLink() const { return m_eventsLink; }
    QPushButton *pactRetryButton() const { return m_retry; }
    QPushButton *makePactButton() const { return m_makePact; }

private:
    void renderPacts();
    void push(const QString &location);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<PactsListNotifier>> m_watch;
    PactView m_pactView = PactView::Loading;
    CareQuietCardFeed *m_feed;
    QVBoxLayout *m_pactSlot;
    QWidget *m_pactContent = nullptr;
    QList<PactRow *> m_rows;
    SosSection *m_sos = nullptr;
    QToolButton *m_eventsAction = nullptr;
    QToolButton *m_addAction = nullptr;
    QPushButton *m_eventsLink = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_makePact = nullptr;
};

} // namespace velto
