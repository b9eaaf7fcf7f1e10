#pragma once
// The six milestones in their order, each earned (dated by the first of its kind
// the service sent) or locked, whatever the service returns.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "work/work_recognition.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace velto {

class LoaderFace;
class NavigatorModel;

// Per kind, in order: the earned date of the first milestone of that kind, or none.
QList<std::optional<QString>> milestoneEarnedDates(const QList<Milestone> &milestones);
QString milestoneTitle(MilestoneKind kind);
QString milestoneDescription(MilestoneKind kind);

class MilestoneCollectionScreen : public QWidget {
    Q_OBJECT
public:
    MilestoneCollectionScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~MilestoneCollectionScreen() override;

    LoaderFace *block() const { return m_block; }
    // The cards shown, in order.
    QList<QWidget *> cards() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void present();
    void fill(const QList<Milestone> &milestones);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<Milestone>>>> m_watch;
    LoaderFace *m_block;
    QWidget *m_cards;
    QVBoxLayout *m_cardColumn;
};

} // namespace velto
