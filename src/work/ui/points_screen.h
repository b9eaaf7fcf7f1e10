/*
 * Only declarations appear here. PointsScreen owns a watch on an asynchronous PointsBalance
 * provider, the child widgets the accessors hand out, and a list model for the ledger. The private
 * present and onRedeem do the screen's work. The public accessors expose the screen's widgets and
 * model by raw pointer.
 */
#pragma once
// The member's points: the balance with the redemption button, and the ledger in
// the service's order. Points are a non-cash perk only the member sees.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "work/work_recognition.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velto {

class NavigatorModel;
class WpPrimaryButton;

class PointsLedgerModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The custom roles start just above Qt::UserRole, so they never clash with Qt's built-in
    // roles. LabelRole, PointsRole and CreditRole take the next three values in order.
    enum Role { DateRole = Qt::UserRole + 1, LabelRole, PointsRole, CreditRole };
    using QAbstractListModel::QAbstractListModel;
    // Takes the list by value, so a caller can move a whole ledger in.
    void setEntries(QList<PointsLedgerEntry> entries);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<PointsLedgerEntry> m_entries;
};

// Shows the member's points balance and ledger, and reports its state through face().
class PointsScreen : public QWidget {
    Q_OBJECT
public:
    PointsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~PointsScreen() override;

    // "loading", "error" or "points".
    QString face() const;
    PointsLedgerModel *model() const { return m_model; }
    QListView *ledger() const { return m_ledger; }
    QLabel *balanceLabel() const { return m_balance; }
    QLabel *emptyLabel() const { return m_empty; }
    WpPrimaryButton *redeemButton() const { return m_redeem; }
    QPushButton *retryButton() const { return m_retry; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void present();
    void onRedeem();

    AppContainer &m_c;
    // A QPointer, so the screen sees null rather than a dangling pointer if the navigator is
    // destroyed first.
    QPointer<NavigatorModel> m_nav;
    // The subscription to the balance provider, owned by the screen and released with it.
    std::unique_ptr<ProviderWatch<AsyncProvider<PointsBalance>>> m_watch;
    QStackedWidget *m_faces;
    QWidget *m_loading;
    QWidget *m_error;
    QWidget *m_points;
    QLabel *m_balance;
    QLabel *m_empty;
    QListView *m_ledger;
    PointsLedgerModel *m_model;
    WpPrimaryButton *m_redeem;
    QPushButton *m_retry;
};

} // namespace velto
