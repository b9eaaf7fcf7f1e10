/*
 * Lists outcome results as cards and shows the member's XP balance below a divider. Two
 * LoaderFaces follow the outcomes provider and the XP provider separately, so one block can fail
 * while the other shows its value. buildWpScrollPage supplies the app bar, scroll area, body and
 * column. Each provider's change notice calls showOutcomes or showXp, and the constructor calls
 * both once so values already loaded appear at once.
 */
#include "work/ui/outcomes_screen.h"

#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "work/ui/honest_caveat.h"
#include "work/ui/loader_face.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_scroll_page.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"
#include "work/work_providers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// Exceeded is shown in deep gold and NotMet in muted; Met, and any value the switch does not list,
// fall through to gold.
QColor outcomeRatingColour(OutcomeRating rating)
{
    switch (rating) {
    case OutcomeRating::Exceeded:
        return wp::deepGold();
    case OutcomeRating::NotMet:
        return wp::muted();
    case OutcomeRating::Met:
        break;
    }
    return wp::gold();
}

// Each card shows a check badge with the goal title, the rating line in its rating's colour, the
// incentive line, and a caveat of its own.
QWidget *outcomeCard(const OutcomeResult &r, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("outcomeCard"));
    card->setStyleSheet(QStringLiteral("#outcomeCard{background:%1;border-radius:12px;}").arg(wp::surface().name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *badge = new QLabel(card);
    badge->setPixmap(veltoGlyph(VeltoGlyph::Check, 16, wp::gold(), card->devicePixelRatioF()));
    head->addWidget(badge, 0, Qt::AlignTop);
    head->addWidget(wpLabel(r.goalTitle, card, VeltoTextStyles::labelMd(), wp::primaryText()), 1);
    column->addLayout(head);
    // The same rating and incentive strings are used both for display and for the card's spoken
    // description.
    const QString rating = wt::kOutcomeResult + outcomeRatingText(r.outcomeRating);
    column->addWidget(wpLabel(rating, card, VeltoTextStyles::bodySm(), outcomeRatingColour(r.outcomeRating)));
    const QString incentive =
        wt::kOutcomeIncentive + (r.incentiveEligible ? wt::kOutcomeEligible : wt::kOutcomeNotEligible);
    column->addWidget(wpLabel(incentive, card, VeltoTextStyles::bodySm(),
                              r.incentiveEligible ? QColor(0xE0, 0xCA, 0x90) : wp::muted()));
    column->addWidget(new HonestCaveat(wt::kOutcomeCaveat, card));
    card->setAccessibleName(r.goalTitle);
    card->setAccessibleDescription(rating + QStringLiteral(", ") + incentive);
    return card;
}

} // namespace

// Met, and any value the switch does not list, fall through to the Met text.
QString outcomeRatingText(OutcomeRating rating)
{
    switch (rating) {
    case OutcomeRating::Exceeded:
        return QStringLiteral("목표 초과 달성 (Exceeded)");
    case OutcomeRating::NotMet:
        return QStringLiteral("미달 (Not Met)");
    case OutcomeRating::Met:
        break;
    }
    return QStringLiteral("목표 달성 (Met)");
}

OutcomesScreen::OutcomesScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kOutcomesTitle);
    const WpScrollPage page = buildWpScrollPage(this, wt::kOutcomesTitle, m_nav, QStringLiteral("outcomesBody"),
                                                QMargins(16, 16, 16, 16), 12);
    auto *scroll = page.scroll;
    auto *body = page.body;
    auto *column = page.column;

    m_cards = new QWidget(body);
    m_cardColumn = new QVBoxLayout(m_cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(12);
    // The empty-state label is the first item of the card column and stays there across refills;
    // cards() skips it, so a refill deletes only the cards.
    m_empty = wpLabel(wt::kOutcomesEmpty, body, VeltoTextStyles::bodySm(), wp::tertiaryText(), Qt::AlignHCenter);
    m_cardColumn->addWidget(m_empty);
    m_outcomesBlock =
        new LoaderFace(new WpSkeletonList(2, 72),
                       wpLabel(wt::kOutcomesFailed, body, VeltoTextStyles::bodySm(), wp::red()), m_cards, body);
    column->addWidget(m_outcomesBlock);
    auto *divider = new QFrame(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(wp::surface().name()));
    column->addWidget(divider);
    column->addWidget(wpLabel(wt::kOutcomesXpCaption, body, VeltoTextStyles::labelMd(), wp::secondaryText()));

    // The loading face of the XP block is a small teal spinner, not a skeleton list.
    auto *ring = new QWidget(body);
    {
        auto *row = new QHBoxLayout(ring);
        row->setContentsMargins(0, 8, 0, 8);
        auto *spinner = new ProgressRing(20, 2, ring);
        spinner->setAccessibleName(wt::kLoading);
        spinner->setColor(wp::teal());
        row->addWidget(spinner, 0, Qt::AlignLeft);
    }
    auto *xp = new QWidget(body);
    {
        auto *xpColumn = new QVBoxLayout(xp);
        xpColumn->setContentsMargins(0, 0, 0, 0);
        xpColumn->setSpacing(4);
        // The label stays empty until the first XP value arrives.
        m_xp = wpLabel(QString(), xp, VeltoTextStyles::displayMd(), wp::teal());
        xpColumn->addWidget(m_xp);
        xpColumn->addWidget(wpLabel(wt::kXpPrivate, xp, VeltoTextStyles::bodyXs(), wp::muted()));
    }
    m_xpBlock = new LoaderFace(ring, wpLabel(wt::kXpFailed, body, VeltoTextStyles::bodySm(), wp::red()), xp, body);
    column->addWidget(m_xpBlock);
    column->addStretch(1);
    scroll->setWidget(body);

    AsyncProvider<QList<OutcomeResult>> &outcomes = outcomesProvider(c);
    m_outcomesWatch = std::make_unique<ProviderWatch<AsyncProvider<QList<OutcomeResult>>>>(c, outcomesProviderKey);
    connect(&outcomes, &ChangeNotifier::changed, this, [this] { showOutcomes(); });
    AsyncProvider<XpData> &xpLoader = xpDataProvider(c);
    m_xpWatch = std::make_unique<ProviderWatch<AsyncProvider<XpData>>>(c, xpDataProviderKey);
    connect(&xpLoader, &ChangeNotifier::changed, this, [this] { showXp(); });
    showOutcomes();
    showXp();
}

OutcomesScreen::~OutcomesScreen() = default;

void OutcomesScreen::showOutcomes()
{
    // Old cards are deleted before the new ones are appended after the empty label. The label is
    // visible only when the list is empty, for example when zero results give no cards and only
    // the label remains.
    m_outcomesBlock->follow<QList<OutcomeResult>>(outcomesProvider(m_c).value(), [this](const auto &list) {
        for (QWidget *card : cards())
            delete card;
        for (const OutcomeResult &r : list)
            m_cardColumn->addWidget(outcomeCard(r, m_cards));
        m_empty->setVisible(list.isEmpty());
    });
}

void OutcomesScreen::showXp()
{
    m_xpBlock->follow<XpData>(xpDataProvider(m_c).value(), [this](const XpData &xp) {
        // The text is the total prefix followed by the balance, and the spoken name copies it.
        m_xp->setText(wt::kXpTotal + QString::number(xp.balance));
        m_xp->setAccessibleName(m_xp->text());
    });
}

QList<QWidget *> OutcomesScreen::cards() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_cardColumn->count(); ++i)
        if (QWidget *w = m_cardColumn->itemAt(i)->widget(); w && w != m_empty)
            out << w;
    return out;
}

void OutcomesScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape leaves the screen only when the navigator still exists and can pop; otherwise the key
    // goes to the base class.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

void OutcomesScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto
