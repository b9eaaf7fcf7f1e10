#pragma once
// The member's settled goal outcomes and private XP total: two blocks over two
// loaders, each failing on its own.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "work/work_recognition.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace velto {

class LoaderFace;
class NavigatorModel;

QString outcomeRatingText(OutcomeRating rating);

class OutcomesScreen : public QWidget {
    Q_OBJECT
public:
    OutcomesScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~OutcomesScreen() override;

    LoaderFace *outcomesBlock() const { return m_outcomesBlock; }
    LoaderFace *xpBlock() const { return m_xpBlock; }
    // The outcome cards shown, in order; empty with the empty text.
    QList<QWidget *> cards() const;
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *xpLabel() const { return m_xp; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void showOutcomes();
    void showXp();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<OutcomeResult>>>> m_outcomesWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<XpData>>> m_xpWatch;
    LoaderFace *m_outcomesBlock;
    LoaderFace *m_xpBlock;
    QWidget *m_cards;
    QVBoxLayout *m_cardColumn;
    QLabel *m_empty;
    QLabel *m_xp;
};

} // namespace velto
