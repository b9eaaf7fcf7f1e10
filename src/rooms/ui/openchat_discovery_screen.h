#pragma once
// Finding community rooms: search (after 400 ms of quiet), categories, newest or
// most popular first, a high-trust filter on the received list, the room cards
// that open a room's preview, and pull-to-refresh (F5). It lives inside the
// open-chat portal's chat mode.
#include "router/navigator_model.h"
#include "foundation/clock.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velto {

class AppContainer;
class RoomsListNotifier;
class VeltoPullToRefresh;

// A category value as the cards show it; unknown values as they stand.
QString categoryDisplay(const QString &category);

class OpenChatDiscoveryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 400;

    OpenChatDiscoveryScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    RoomsListNotifier &rooms() const { return *m_rooms; }
    QLineEdit *search() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QList<QPushButton *> chips() const { return m_chips; }
    QPushButton *newestButton() const { return m_newest; }
    QPushButton *popularButton() const { return m_popular; }
    QPushButton *filterButton() const { return m_filter; }
    QPushButton *retryButton() const { return m_retry; }
    QWidget *highTrustRow() const { return m_highTrustRow; }
    QStackedWidget *body() const { return m_body; }
    // Pulling the list down (or F5 anywhere on the screen) loads it again.
    VeltoPullToRefresh *pull() const { return m_pull; }
    // The cards shown now, in order.
    QList<QPushButton *> cards() const { return m_cards; }
    bool highTrustOnly() const { return m_highTrust; }
    // What the list area shows: "loading", "error", "empty", "no-results" or "list".
    QString showing() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The parts of the page, top to bottom.
    void buildAppBar(QVBoxLayout *column);
    void buildSearchRow(QWidget *controls, QVBoxLayout *cl);
    void buildCategoryChips(QWidget *controls, QVBoxLayout *cl);
    void buildSortAndTrustRows(QWidget *controls, QVBoxLayout *cl);
    void buildBody(QVBoxLayout *column);
    void applyServerQuery();
    void setHighTrust(bool on);
    void selectCategory(const QString &value);
    void selectSort(const QString &value);
    void rebuild();

    AppContainer &m_container;
    QPointer<NavigatorModel> m_nav;
    RoomsListNotifier *m_rooms;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QList<QPushButton *> m_chips;
    QPushButton *m_newest;
    QPushButton *m_popular;
    QPushButton *m_filter;
    QWidget *m_highTrustRow;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_error;
    QLabel *m_errorText;
    QPushButton *m_retry;
    QWidget *m_emptyRooms;
    QWidget *m_emptySearch;
    QWidget *m_listPage;
    QVBoxLayout *m_listLayout;
    VeltoPullToRefresh *m_pull;
    QList<QPushButton *> m_cards;
    QString m_category;
    QString m_sort;
    bool m_highTrust = false;
    ClockTimer m_debounce;
};

} // namespace velto
