/*
 * Builds a goal's transparency panel and the page that hosts it. TransparencySheet shows fixed
 * lists of what the manager and the service can and cannot see. It also shows whether the last
 * report was shared, read from transparencyProvider for the goal and redrawn by present on each
 * change. showTransparencyPanel wraps a new sheet in a bottom sheet over an anchor and hands the
 * sheet its host, so the close button, Escape and the revoke link can dismiss it.
 * WorkTransparencyScreen is a bare page with an app bar that opens the panel once, after its first
 * show, and pops itself when the panel finishes.
 */
#include "work/ui/transparency_sheet.h"

#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "work/ui/transparency_block.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_label.h"
#include "work/work_providers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

const QColor kTrustBackground(0x1A, 0x12, 0x09);
const QColor kTrustCream(0xFA, 0xF6, 0xF0);

// A one-pixel horizontal rule coloured through a style sheet.
QFrame *trustDivider(QWidget *parent, const QColor &colour)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(colour.name()));
    return line;
}

} // namespace

TransparencySheet::TransparencySheet(AppContainer &c, NavigatorModel *nav, const QString &goalId,
                                     const QString &goalTitle, const QString &managerName, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_loader(transparencyProvider(c, goalId))
{
    setAccessibleName(wt::kTrustTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("trustBody"));
    body->setStyleSheet(QStringLiteral("#trustBody{background:%1;}").arg(kTrustBackground.name()));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(wpLabel(wt::kTrustTitle, body, VeltoTextStyles::titleMd(), wp::gold()));
    titles->addWidget(wpLabel(goalTitle, body, VeltoTextStyles::titleSm(), kTrustCream));
    head->addLayout(titles, 1);
    m_close = new QToolButton(body);
    m_close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 20, kTrustCream));
    m_close->setToolTip(wt::kSheetClose);
    m_close->setAccessibleName(wt::kSheetClose);
    m_close->setAutoRaise(true);
    // StrongFocus lets Tab and clicks give the close button focus.
    m_close->setFocusPolicy(Qt::StrongFocus);
    connect(m_close, &QToolButton::clicked, this, [this] { closeSheet(); });
    head->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(trustDivider(body, wp::surface()));

    // The manager's name is the caller's, never the service's answer.
    column->addWidget(new TransparencyBlock(
        {QStringLiteral("목표 제목과 Key Results"), QStringLiteral("완료 여부 (공유한 경우)"),
         QStringLiteral("공유한 진척 업데이트 내용"), QStringLiteral("incentive_eligible 플래그 (상태만)")},
        {QStringLiteral("자기보고 원문 (비공유 시)"), QStringLiteral("개인 XP · streak · 아크"),
         QStringLiteral("Life 공간 신원"), QStringLiteral("메시지 본문")},
        {QStringLiteral("E2E 메시지 본문"), QStringLiteral("Life ↔ Work 신원 연결"), QStringLiteral("개인키")},
        wt::trustSees(managerName), wt::trustCannotSee(managerName), body));

    column->addWidget(wpLabel(wt::kTrustSharing, body, VeltoTextStyles::labelMd(), wp::secondaryText()));
    m_spinner = new ProgressRing(16, 2, body);
    column->addWidget(m_spinner);
    m_sharing = wpLabel(QString(), body, VeltoTextStyles::bodySm(), kTrustCream);
    column->addWidget(m_sharing);
    column->addWidget(trustDivider(body, wp::surface()));
    column->addWidget(wpLabel(wt::kTrustRevokeNote, body, VeltoTextStyles::bodySm(), wp::tertiaryText()));
    m_revoke = new QPushButton(wt::kTrustRevoke, body);
    m_revoke->setAccessibleName(wt::kTrustRevoke);
    m_revoke->setCursor(Qt::PointingHandCursor);
    m_revoke->setFont(VeltoTextStyles::labelMd().font());
    m_revoke->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:6px 0;"
                                           "text-align:left;}QPushButton:focus{border:1px solid %1;border-radius:6px;}")
                                .arg(wp::gold().name()));
    connect(m_revoke, &QPushButton::clicked, this, [this] {
        // Closed first, so that coming back from the revocation shows no sheet.
        const QPointer<NavigatorModel> nav = m_nav;
        closeSheet();
        if (nav)
            nav->push(QStringLiteral("/work/revoke"));
    });
    column->addWidget(m_revoke, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    // Each loader change re-runs present; the direct call draws the state as it is at
    // construction.
    connect(m_loader.get(), &ChangeNotifier::changed, this, [this] { present(); });
    present();
}

TransparencySheet::~TransparencySheet() = default;

// A value outranks an error, and with neither the sheet counts as loading.
QString TransparencySheet::sharingFace() const
{
    const AsyncValue<GoalTransparency> &v = m_loader->value();
    if (v.hasValue())
        return QStringLiteral("loaded");
    return v.hasError() ? QStringLiteral("error") : QStringLiteral("loading");
}

void TransparencySheet::present()
{
    const AsyncValue<GoalTransparency> &v = m_loader->value();
    // While loading, only the spinner shows; otherwise only the text label shows.
    m_spinner->setVisible(v.isLoading());
    m_sharing->setVisible(!v.isLoading());
    // A loaded but empty value leaves the label's text as it was.
    if (v.hasValue() && v.value) {
        m_sharing->setText(wt::kTrustLastReport + (v.value->lastReportShared ? wt::kTrustShared : wt::kTrustNotShared));
        styleLabel(m_sharing, VeltoTextStyles::bodySm(), kTrustCream);
    } else if (v.hasError()) {
        m_sharing->setText(wt::kTrustFailed);
        styleLabel(m_sharing, VeltoTextStyles::bodySm(), wp::red());
    }
    // The accessible name follows the shown text.
    m_sharing->setAccessibleName(m_sharing->text());
}

void TransparencySheet::closeSheet()
{
    // Does nothing until setSheet has given the sheet its host.
    if (m_sheet)
        m_sheet->dismiss();
}

void TransparencySheet::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        closeSheet();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TransparencySheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kTrustBackground);
}

VeltoBottomSheet *showTransparencyPanel(QWidget *anchor, AppContainer &c, NavigatorModel *nav, const QString &goalId,
                                        const QString &goalTitle, const QString &managerName)
{
    // Without an anchor, nothing is built.
    if (!anchor)
        return nullptr;
    // Created without a parent. If the bottom sheet fails to open, it is deleted here; otherwise
    // it goes to the bottom sheet as content.
    auto *content = new TransparencySheet(c, nav, goalId, goalTitle, managerName);
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, wt::kTrustTitle);
    if (!sheet) {
        delete content;
        return nullptr;
    }
    sheet->setTopRadius(14);
    sheet->setExtent(0.9, 1.0);
    // The sheet gets its host only after opening succeeds, so closeSheet has something to dismiss.
    content->setSheet(sheet);
    return sheet;
}

WorkTransparencyScreen::WorkTransparencyScreen(AppContainer &c, NavigatorModel *nav, QString goalId, QString goalTitle,
                                               QString managerName, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_goalId(std::move(goalId)), m_goalTitle(std::move(goalTitle)),
      m_managerName(std::move(managerName))
{
    setAccessibleName(wt::kTrustTitle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new VeltoAppBar(wt::kTrustTitle, this);
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    column->addWidget(bar);
    column->addStretch(1);
}

void WorkTransparencyScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Opens the panel on the first show only; later shows don't reopen it.
    if (m_opened)
        return;
    m_opened = true;
    // Deferred to the next event-loop turn, so the page has finished showing. If the page was
    // hidden meanwhile, no panel opens.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        m_sheet = showTransparencyPanel(this, m_c, m_nav, m_goalId, m_goalTitle, m_managerName);
        if (!m_sheet || !m_nav)
            return;
        // The page is only the panel's stand: closing the panel leaves it too, unless
        // the panel led somewhere else first.
        const QString at = m_nav->currentLocation();
        connect(m_sheet, &VeltoBottomSheet::finished, this, [this, at] {
            if (m_nav && m_nav->currentLocation() == at && m_nav->canPop())
                m_nav->pop();
        });
    });
}

void WorkTransparencyScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape pops only when there is a page to go back to; otherwise the key goes on to QWidget.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Fills the page behind the panel with the page colour.
void WorkTransparencyScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto
