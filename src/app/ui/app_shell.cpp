#include "app/ui/app_shell.h"

#include "app/router/navigator_model.h"
#include "core/core_providers.h"
#include "ui/app_localizations.h"
#include "ui/space_marker_strip.h"
#include "ui/space_toggle_chip.h"
#include "ui/velto_text_styles.h"
#include "ui/velto_theme.h"
#include "ui/widget_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace velto {

namespace {

const QColor kWorkPage = argb(0xFF1A1F29);
const QColor kWorkRail = argb(0xFF222733);
const QColor kWorkDivider = argb(0xFF2C3340);
const QColor kWorkIdle = argb(0xFF8890A8);
const QColor kWorkSelectedText = argb(0xFFE8ECF5);

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Life rail labels are Korean whatever the localisation in effect.
QStringList lifeRailLabels() { return {s("메시지"), s("오픈채팅"), s("상점"), s("사람"), s("나")}; }

QStringList lifeBarLabels()
{
    const AppLocalizations *l = AppLocalizations::current();
    if (!l)
        return lifeRailLabels();
    return {l->navMessages(), l->navOpenChats(), l->navShop(), l->navPeople(), l->navMe()};
}

// Work labels follow the table in force: Korean for the Korean table, English for any other.
QStringList workLabels()
{
    const AppLocalizations *l = AppLocalizations::current();
    if (!l || l->isKorean())
        return {s("메시지"), s("내 목표"), s("할 일"), s("나")};
    return {QStringLiteral("Messages"), QStringLiteral("My goals"), QStringLiteral("To-do"), QStringLiteral("Me")};
}

void fill(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

ShellNavItem::ShellNavItem(int index, bool rail, QWidget *parent) : QAbstractButton(parent), m_index(index), m_rail(rail)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize ShellNavItem::sizeHint() const { return m_rail ? QSize(ShellView::kRailWidth, 48) : QSize(64, 60); }

void ShellNavItem::setAccent(const QColor &accent, const QColor &idle, const QColor &selectedText, int fillAlpha)
{
    m_accent = accent;
    m_idle = idle;
    m_selectedText = selectedText;
    m_fillAlpha = fillAlpha;
    update();
}

void ShellNavItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    if (m_rail) {
        // 44 high with a margin of 8 left and right and 2 above and below.
        const QRectF item = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (on) {
            QColor f = m_accent;
            f.setAlpha(m_fillAlpha);
            p.setPen(Qt::NoPen);
            p.setBrush(f);
            p.drawRoundedRect(item, 8, 8);
        }
        p.setFont(VeltoTextStyles::labelMd().font());
        p.setPen(on ? m_selectedText : m_idle);
        p.drawText(item.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    } else {
        p.setFont(VeltoTextStyles::labelSm().withWeight(on ? 600 : 400).font());
        p.setPen(on ? m_selectedText : m_idle);
        p.drawText(rect(), Qt::AlignCenter, text());
        if (on) {
            QColor f = m_accent;
            p.fillRect(QRectF(width() / 2.0 - 12, 4, 24, 3), f);
        }
    }
    if (hasFocus()) {
        p.setPen(QPen(m_accent, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

RailEmblem::RailEmblem(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }

void RailEmblem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    const double R = 0.4 * side;
    const double r = 0.26 * side;
    const double g = std::asin(0.1 * side / R);
    QLinearGradient grad(c - QPointF(R, R), c + QPointF(R, R));
    grad.setColorAt(0, argb(0xFF007B93));
    grad.setColorAt(0.45, argb(0xFF005F73));
    grad.setColorAt(1, argb(0xFF1A2F4E));
    const double mid = (R + r) / 2;
    const QRectF arcRect(c.x() - mid, c.y() - mid, 2 * mid, 2 * mid);
    p.setPen(QPen(QBrush(grad), R - r, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles run clockwise on screen; Qt's run counter-clockwise in 1/16 degree.
    const auto deg16 = [](double rad) { return int(std::lround(qRadiansToDegrees(rad) * 16)); };
    const double sweep = M_PI - 2 * g;
    for (double start : {M_PI / 2 + g, g - M_PI / 2})
        p.drawArc(arcRect, -deg16(start), -deg16(sweep));
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0xFFC9A84C));
    const double dot = 0.42 * (R - r);
    p.drawEllipse(c, dot, dot);
}

ShellView::ShellView(ShellId id, AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_id(id), m_c(container), m_nav(navigator)
{
    const bool work = id == ShellId::Work;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The rail: header, space chip, items.
    m_rail = new QWidget(this);
    m_rail->setObjectName(QStringLiteral("shellRail"));
    m_rail->setFixedWidth(kRailWidth);
    auto *railCol = new QVBoxLayout(m_rail);
    railCol->setContentsMargins(0, 0, 0, 0);
    railCol->setSpacing(0);
    auto *header = new QWidget(m_rail);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 16, 12, 12);
    headerRow->setSpacing(8);
    headerRow->addWidget(new RailEmblem(header));
    auto *mark = new QLabel(QStringLiteral("VELTO"), header);
    mark->setObjectName(QStringLiteral("railMark"));
    headerRow->addWidget(mark);
    headerRow->addStretch();
    railCol->addWidget(header);
    m_chip = new SpaceToggleChip(activeSpaceProvider(m_c).value(), m_rail);
    auto *chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(12, 0, 12, 0);
    chipRow->addWidget(m_chip);
    railCol->addLayout(chipRow);
    m_chipGap = new QWidget(m_rail);
    m_chipGap->setFixedHeight(16);
    railCol->addWidget(m_chipGap);
    connect(m_chip, &SpaceToggleChip::navigateRequested, this, [this](const QString &loc) { m_nav.push(loc); });

    const int count = branchCount();
    for (int i = 0; i < count; ++i) {
        auto *item = new ShellNavItem(i, true, m_rail);
        connect(item, &QAbstractButton::clicked, this, [this, i] { select(i); });
        railCol->addWidget(item);
        m_railItems << item;
    }
    railCol->addStretch();
    row->addWidget(m_rail);

    m_divider = new QWidget(this);
    m_divider->setFixedWidth(1);
    row->addWidget(m_divider);

    // The column: banner, marker strip (compact only), content, bottom bar (compact only).
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bannerSlot = new QWidget(this);
    m_bannerSlot->setObjectName(QStringLiteral("updateBannerSlot"));
    m_bannerLayout = new QVBoxLayout(m_bannerSlot);
    m_bannerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bannerSlot);
    m_strip = new SpaceMarkerStrip(this);
    connect(m_strip, &SpaceMarkerStrip::navigateRequested, this, [this](const QString &loc) { m_nav.push(loc); });
    column->addWidget(m_strip);
    m_content = new QStackedWidget(this);
    column->addWidget(m_content, 1);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("shellBottomBar"));
    m_bar->setFixedHeight(work ? 60 : VeltoTheme::kNavigationBarHeight);
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    for (int i = 0; i < count; ++i) {
        auto *item = new ShellNavItem(i, false, m_bar);
        connect(item, &QAbstractButton::clicked, this, [this, i] { select(i); });
        barRow->addWidget(item, 1);
        m_barItems << item;
    }
    column->addWidget(m_bar);
    row->addLayout(column, 1);

    onThemeChanged(this, [this, work, mark] {
        const VeltoColors &colors = veltoColors();
        const QColor accent = work ? veltoEmotion().workAccent : colors.accent;
        const QColor idle = work ? kWorkIdle : colors.textSecondary;
        styleLabel(mark, VeltoTextStyles::labelLg().withLetterSpacing(0.88), work ? kWorkSelectedText : colors.textPrimary);
        fill(m_rail, work ? kWorkRail : colors.surface);
        fill(m_divider, work ? kWorkDivider : colors.border);
        fill(m_bar, work ? kWorkRail : colors.surface);
        if (work)
            fill(this, kWorkPage);
        for (ShellNavItem *item : m_railItems)
            item->setAccent(accent, idle, work ? kWorkSelectedText : accent, work ? 46 : 31);
        for (ShellNavItem *item : m_barItems)
            item->setAccent(accent, idle, work ? kWorkSelectedText : accent, work ? 46 : 31);
    });
    connect(&activeSpaceProvider(m_c), &ChangeNotifier::changed, this, [this] { refreshSpace(); });
    connect(&workSpaceEnabledProvider(m_c), &ChangeNotifier::changed, this, [this] { refreshSpace(); });

    retranslate();
    refreshSpace();
    setCurrentIndex(0);
    applyLayout();
}

int ShellView::branchCount() const { return m_id == ShellId::Work ? 4 : 5; }

QStringList ShellView::railLabels() const { return m_id == ShellId::Work ? workLabels() : lifeRailLabels(); }
QStringList ShellView::barLabels() const { return m_id == ShellId::Work ? workLabels() : lifeBarLabels(); }

void ShellView::setBanner(QWidget *banner)
{
    while (QLayoutItem *item = m_bannerLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (banner)
        m_bannerLayout->addWidget(banner);
}

void ShellView::setCurrentIndex(int index)
{
    m_current = index;
    for (ShellNavItem *item : m_railItems)
        item->setChecked(item->index() == index);
    for (ShellNavItem *item : m_barItems)
        item->setChecked(item->index() == index);
}

void ShellView::select(int index)
{
    // Checkable buttons toggle themselves on click; the router's state decides.
    setCurrentIndex(m_current);
    m_nav.selectBranch(index);
}

void ShellView::applyLayout()
{
    m_desktop = width() >= kDesktopMinWidth;
    m_rail->setVisible(m_desktop);
    m_divider->setVisible(m_desktop);
    m_bar->setVisible(!m_desktop);
    refreshSpace();
}

void ShellView::refreshSpace()
{
    const VeltoSpace space = activeSpaceProvider(m_c).value();
    const bool enabled = workSpaceEnabledProvider(m_c).value();
    m_chip->setActiveSpace(space);
    // The life rail shows the chip only while the work space is on; the work rail always.
    const bool chip = m_id == ShellId::Work || enabled;
    m_chip->setVisible(chip);
    m_chipGap->setVisible(chip);
    m_strip->setWorkSpaceEnabled(enabled);
    m_strip->setActiveSpace(space);
    m_strip->setVisible(!m_desktop);
}

void ShellView::retranslate()
{
    const QStringList rail = railLabels();
    const QStringList bar = barLabels();
    for (ShellNavItem *item : m_railItems) {
        item->setText(rail.value(item->index()));
        item->setAccessibleName(item->text());
    }
    for (ShellNavItem *item : m_barItems) {
        item->setText(bar.value(item->index()));
        item->setAccessibleName(item->text());
    }
}

void ShellView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if ((width() >= kDesktopMinWidth) != m_desktop)
        applyLayout();
}

void ShellView::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(e);
}

} // namespace velto
