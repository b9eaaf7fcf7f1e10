/*
 * Shows one card for every milestone kind, in kind order, inside a scroll area under an app bar
 * with a back button. A LoaderFace switches between a skeleton list, a centred failure text and
 * the card column, following the milestones provider. Each change notice from that provider calls
 * present(), which rebuilds the cards only when a value has arrived. milestoneEarnedDates folds
 * the service's list into one optional date per kind, so locked kinds still get a card.
 */
#include "work/ui/milestone_collection_screen.h"

#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "work/ui/loader_face.h"
#include "work/ui/milestone_seal.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"
#include "work/work_format.h"
#include "work/work_providers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// UTF-8 title and description for one milestone kind, read through int(kind).
struct MilestoneText {
    const char *title;
    const char *description;
};

// Rows are indexed by int(kind), so their order must follow the MilestoneKind enumerators; the
// array holds exactly kMilestoneKindCount rows.
const MilestoneText kMilestoneTexts[kMilestoneKindCount] = {
    {"첫 발걸음", "첫 번째 목표를 함께 지지했습니다"},
    {"클린스윕", "분기 목표를 모두 달성했습니다"},
    {"꾸준한 발걸음", "8주 연속 체크인"},
    {"분기 아크", "분기 아크를 완성했습니다"},
    {"공유 정신", "자기보고 10회 공유"},
    {"첫 확인", "첫 번째 확인을 받았습니다"},
};

// A card counts as earned exactly when a date is given: earned cards sit on the surface colour
// with a gold title and the date, while locked cards use the low surface, muted text and the
// locked caption.
QWidget *milestoneCard(MilestoneKind kind, const std::optional<QString> &earnedAt, QWidget *parent)
{
    const bool earned = earnedAt.has_value();
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("milestoneCard"));
    // The id selector limits the background and radius to the frame itself, so the child labels do
    // not inherit them.
    card->setStyleSheet(QStringLiteral("#milestoneCard{background:%1;border-radius:12px;}")
                            .arg((earned ? wp::surface() : wp::lowSurface()).name()));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const QString title = milestoneTitle(kind);
    const QString description = milestoneDescription(kind);
    row->addWidget(new MilestoneSeal(earned, title, description, card), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(wpLabel(title, card, VeltoTextStyles::titleSm(), earned ? wp::gold() : wp::muted()));
    column->addWidget(wpLabel(description, card, VeltoTextStyles::bodySm(), earned ? wp::tertiaryText() : wp::muted()));
    if (earned)
        column->addWidget(wpLabel(datePart(*earnedAt), card, VeltoTextStyles::bodyXs(), wp::muted()));
    else
        column->addWidget(wpLabel(wt::kMilestoneLocked, card, VeltoTextStyles::labelSm(), wp::muted()));
    row->addLayout(column, 1);
    card->setAccessibleName(title + QStringLiteral(": ") + (earned ? wt::kSealEarned : wt::kSealLocked));
    // Only earned cards add the date to the spoken description.
    card->setAccessibleDescription(earned ? description + QStringLiteral(", ") + datePart(*earnedAt) : description);
    return card;
}

} // namespace

// fromUtf8 is needed because the table holds UTF-8 bytes in plain char strings.
QString milestoneTitle(MilestoneKind kind) { return QString::fromUtf8(kMilestoneTexts[int(kind)].title); }

QString milestoneDescription(MilestoneKind kind) { return QString::fromUtf8(kMilestoneTexts[int(kind)].description); }

QList<std::optional<QString>> milestoneEarnedDates(const QList<Milestone> &milestones)
{
    // The list starts with kMilestoneKindCount empty slots, one per kind, which keeps its length
    // fixed whatever the service sends. The first entry that fills a kind's slot wins: for two
    // milestones of one kind dated A then B, that slot holds A.
    QList<std::optional<QString>> dates(kMilestoneKindCount);
    for (const Milestone &m : milestones)
        if (!dates[int(m.kind)])
            dates[int(m.kind)] = m.earnedAt;
    return dates;
}

MilestoneCollectionScreen::MilestoneCollectionScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kMilestonesTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(wt::kMilestonesTitle, this);
    bar->setSubtitle(wt::kMilestonesSubtitle);
    bar->addBackButton([this] {
        // m_nav is a QPointer and may have become null, so it is checked before popping.
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    outer->addWidget(bar);
    auto *scroll = new QScrollArea(this);
    // A resizable widget makes the body follow the viewport's width, so the cards fill it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("milestonesBody"));
    body->setStyleSheet(QStringLiteral("#milestonesBody{background:%1;}").arg(wp::page().name()));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    m_cards = new QWidget(body);
    m_cardColumn = new QVBoxLayout(m_cards);
    m_cardColumn->setContentsMargins(16, 16, 16, 16);
    m_cardColumn->setSpacing(12);
    auto *failure = new QWidget(body);
    {
        auto *centre = new QVBoxLayout(failure);
        centre->setContentsMargins(16, 48, 16, 16);
        centre->addWidget(
            wpLabel(wt::kMilestonesFailed, failure, VeltoTextStyles::bodyMd(), wp::red(), Qt::AlignHCenter));
    }
    // The card container is the value page, and the skeleton list shows until the first result
    // arrives.
    m_block = new LoaderFace(new WpSkeletonList(3, 72), failure, m_cards, body);
    column->addWidget(m_block);
    // The stretch keeps a short block at the top; LoaderFace sizes itself by its shown page only.
    column->addStretch(1);
    scroll->setWidget(body);

    AsyncProvider<QList<Milestone>> &loader = milestonesProvider(c);
    // The watch object lives as long as the screen.
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<Milestone>>>>(c, milestonesProviderKey);
    connect(&loader, &ChangeNotifier::changed, this, [this] { present(); });
    // The first call shows a result the provider already holds, without waiting for a change
    // notice.
    present();
}

MilestoneCollectionScreen::~MilestoneCollectionScreen() = default;

void MilestoneCollectionScreen::present()
{
    // follow switches pages only on a value or an error, so during a reload the old cards stay on
    // screen.
    m_block->follow<QList<Milestone>>(milestonesProvider(m_c).value(),
                                      [this](const QList<Milestone> &list) { fill(list); });
}

void MilestoneCollectionScreen::fill(const QList<Milestone> &milestones)
{
    // takeAt hands each item to the caller, so both the card widget and its layout item are
    // deleted here. Without this, every reload would stack a second set of cards.
    while (QLayoutItem *item = m_cardColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<std::optional<QString>> dates = milestoneEarnedDates(milestones);
    // The loop runs over kinds, not over the service list, so there is always exactly one card per
    // kind.
    for (int k = 0; k < kMilestoneKindCount; ++k)
        m_cardColumn->addWidget(milestoneCard(MilestoneKind(k), dates[k], m_cards));
}

QList<QWidget *> MilestoneCollectionScreen::cards() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_cardColumn->count(); ++i)
        if (QWidget *w = m_cardColumn->itemAt(i)->widget())
            out << w;
    return out;
}

void MilestoneCollectionScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape leaves the screen only when there is a page to go back to; otherwise the key goes to
    // the base class.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MilestoneCollectionScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto
