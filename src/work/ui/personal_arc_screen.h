#pragma once
// The member's quarterly arc, weekly check-in streak and quarter summary: three
// sections over two loaders, each showing its own result.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "work/work_recognition.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velto {

class LoaderFace;
class NavigatorModel;
class PersonalArcChart;
class StreakDotRow;

class PersonalArcScreen : public QWidget {
    Q_OBJECT
public:
    PersonalArcScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~PersonalArcScreen() override;

    LoaderFace *arcBlock() const { return m_arcBlock; }
    LoaderFace *streakBlock() const { return m_streakBlock; }
    LoaderFace *summaryBlock() const { return m_summaryBlock; }
    // Hidden while the arc has no quarters (the empty text shows instead).
    PersonalArcChart *chart() const { return m_chart; }
    QLabel *emptyLabel() const { return m_empty; }
    // The three chips' "value label" texts, in order.
    QStringList statChips() const;
    QLabel *comparisonLabel() const { return m_comparison; }
    StreakDotRow *streakRow() const { return m_streak; }
    QStringList summaryLines() const;
    QPushButton *shareButton() const { return m_share; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void showArc();
    void showStreak();
    void fillArc(const ArcData &arc);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<ArcData>>> m_arcWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<StreakData>>> m_streakWatch;
    LoaderFace *m_arcBlock;
    LoaderFace *m_streakBlock;
    LoaderFace *m_summaryBlock;
    QWidget *m_arcValue;
    PersonalArcChart *m_chart;
    QLabel *m_empty;
    QList<QPair<QLabel *, QLabel *>> m_chips;
    QLabel *m_comparison;
    StreakDotRow *m_streak;
    QLabel *m_summaryDone;
    QLabel *m_summaryXp;
    QPushButton *m_share;
};

} // namespace velto
