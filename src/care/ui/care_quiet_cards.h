#pragma once
// The coming week's care days of the life space as quiet cards on the family
// dashboard: each names the day and how far off it is, offers a gift and a mark for
// "taken care of". The marks and the number of cards shown live as long as the feed.
#include "care/care_event.h"
#include "commerce/commerce_api_service.h"
#include "foundation/provider_watch.h"
#include "foundation/async_value.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velto {

class AppContainer;
class NavigatorModel;
class VeltoBusyButton;
class VeltoEmptyStateCard;
class VeltoPaginatedFooter;

// One care day of the week: kind icon (and the VIP star), label, date, the gift and
// take-care buttons, and how far off it is.
class CareEventQuietCard : public QWidget {
    Q_OBJECT
public:
    CareEventQuietCard(AppContainer &c, NavigatorModel *nav, CareEvent event, bool takenCare,
                       std::function<void()> onMark, QWidget *parent = nullptr);

    const CareEvent &careEvent() const { return m_event; }
    VeltoBusyButton *giftButton() const { return m_gift; }
    QPushButton *takeCareButton() const { return m_takeCare; }
    QLabel *dayLabel() const { return m_day; }
    bool isBusy() const { return m_busy; }

    void gift();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static QCoro::Task<> fetchListing(QPointer<CareEventQuietCard> self, QString productRef);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    CareEvent m_event;
    bool m_busy = false;
    VeltoBusyButton *m_gift;
    QPushButton *m_takeCare;
    QLabel *m_day;
};

class CareQuietCardFeed : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, Cards };
    static constexpr int kFirstCards = 3;

    CareQuietCardFeed(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~CareQuietCardFeed() override;

    View view() const { return m_view; }
    QList<CareEventQuietCard *> cards() const { return m_cards; }
    VeltoPaginatedFooter *footer() const { return m_footer; }
    VeltoEmptyStateCard *emptyCard() const { return m_empty; }
    QPushButton *retryButton() const { return m_retry; }
    int shownCount() const { return m_shown; }

private:
    void render();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<CareEvent>>>> m_watch;
    View m_view = View::Loading;
    int m_shown = kFirstCards;
    QSet<QString> m_marked;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QList<CareEventQuietCard *> m_cards;
    VeltoPaginatedFooter *m_footer = nullptr;
    VeltoEmptyStateCard *m_empty = nullptr;
    QPushButton *m_retry = nullptr;
};

} // namespace velto
