/*
 * Builds one navigation shell, life or work, as a single widget: a side rail (emblem, wordmark,
 * space chip, one item per branch) next to a column holding a banner slot, a space marker strip,
 * the stacked content and a bottom bar. The widget's width picks the form. At or above
 * kDesktopMinWidth the rail and divider show; below it the bottom bar and marker strip show
 * instead. Clicking an item does not leave it checked: select puts the checks back at m_current
 * and passes the branch to the navigator, and only setCurrentIndex moves them. Icons are SVG
 * resources, tinted and kept in the pixmap cache, and items get their own accessible interface
 * through a factory that is installed once.
 */
#include "app/ui/app_shell.h"

#include "router/navigator_model.h"
#include "core/core_providers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/space_marker_strip.h"
#include "ui/widgets/space_toggle_chip.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtMath>

// The icon resources live in this static library: register them before first use.
static void initVeltoIconResources() { Q_INIT_RESOURCE(velto_icons); }

namespace velto {

namespace {

// The work shell's page, rail, divider and text colours are fixed and ignore the theme, while the
// life shell reads its colours from veltoColors in the theme callback.
const QColor kWorkPage = argb(0xFF1A1F29);
const QColor kWorkRail = argb(0xFF222733);
const QColor kWorkDivider = argb(0xFF2C3340);
const QColor kWorkIdle = argb(0xFF8890A8);
const QColor kWorkSelectedText = argb(0xFFE8ECF5);

// Life rail labels are Korean whatever the localisation in effect.
QStringList lifeRailLabels()
{
    return {QStringLiteral("메시지"), QStringLiteral("오픈채팅"), QStringLiteral("상점"), QStringLiteral("사람"),
            QStringLiteral("나")};
}

// With no current localisation table, this falls back to the fixed Korean rail labels. Otherwise
// the five labels follow the table, in the same branch order as the icons.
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
        return {QStringLiteral("메시지"), QStringLiteral("내 목표"), QStringLiteral("할 일"), QStringLiteral("나")};
    return {QStringLiteral("Messages"), QStringLiteral("My goals"), QStringLiteral("To-do"), QStringLiteral("Me")};
}

// Icon pairs in branch order.
QStringList lifeIconNames()
{
    return {QStringLiteral("chat_bubble"), QStringLiteral("forum"), QStringLiteral("storefront"),
            QStringLiteral("people"), QStringLiteral("account_circle")};
}
// Four work icons against five life icons, matching branchCount. iconPath adds the _filled or
// _outlined suffix to each name.
QStringList workIconNames()
{
    return {QStringLiteral("chat_bubble"), QStringLiteral("flag"), QStringLiteral("checklist"),
            QStringLiteral("account_circle")};
}

// Sets the Window role and turns on auto-fill so a plain QWidget paints its background in c. The
// theme callback calls this again on each restyle.
void fill(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// The function-local static registers the resources on the first call only, and the language makes
// that initialisation thread-safe. Every call then builds the path: "chat_bubble_filled" becomes
// ":/velto/icons/chat_bubble_filled.svg".
QString shellIconPath(const QString &name)
{
    static const bool loaded = [] {
        initVeltoIconResources();
        return true;
    }();
    Q_UNUSED(loaded);
    return QStringLiteral(":/velto/icons/") + name + QStringLiteral(".svg");
}

QPixmap shellIconPixmap(const QString &path, int size, const QColor &color, qreal devicePixelRatio)
{
    // Size is in device pixels, never below 1: a 24-pixel icon at ratio 1.5 renders at 36. The key
    // holds the path, that pixel size and the ARGB colour as 8 hex digits, so each combination is
    // rendered once until the cache evicts it.
    const int px = std::max(1, int(std::lround(size * devicePixelRatio)));
    const QString key = QStringLiteral("velto-icon:%1:%2:%3").arg(path).arg(px).arg(color.rgba(), 8, 16);
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    QSvgRenderer renderer(path);
    // A missing or unreadable resource gives a null pixmap, and drawIcon then draws nothing.
    if (!renderer.isValid())
        return {};
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, px, px));
        // The icons are drawn in one colour: keep their coverage, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    out = QPixmap::fromImage(std::move(image));
    // With the ratio set, the device-pixel image draws at its logical size, so a 36-pixel image at
    // ratio 1.5 covers 24 logical pixels.
    out.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, out);
    return out;
}

namespace {

// Announced as one button, named by its label, with its selection as the checked
// state (a plain checkable button would be announced as a check box).
class ShellNavItemAccessible : public QAccessibleWidget {
public:
    explicit ShellNavItemAccessible(ShellNavItem *item) : QAccessibleWidget(item, QAccessible::Button)
    {
        // Registers clicked(bool) as the signal that controls this item, alongside the widget
        // relations the base class reports.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    // Checked and selected both mirror isChecked, so assistive tools report the chosen branch
    // whichever state they read.
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        const bool on = item()->isChecked();
        st.checkable = true;
        st.checked = on;
        st.selectable = true;
        st.selected = on;
        return st;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = item()->accessibleName();
            // Falls back to the button text when no accessible name is set; retranslate sets both
            // to the same label.
            return name.isEmpty() ? item()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    // Press is listed first, ahead of the base actions, and doAction maps it to a real click so it
    // goes through the same select path as the mouse.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            item()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    ShellNavItem *item() const { return static_cast<ShellNavItem *>(widget()); }
};

// Qt asks each installed factory for an object's interface. Answering only velto::ShellNavItem
// widgets and returning null for everything else leaves other classes to the other factories. The
// string must match the class name as the meta-object reports it, namespace included.
QAccessibleInterface *shellNavItemAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("velto::ShellNavItem") && object && object->isWidgetType())
        return new ShellNavItemAccessible(static_cast<ShellNavItem *>(object));
    return nullptr;
}

} // namespace

ShellNavItem::ShellNavItem(int index, Kind kind, QWidget *parent)
    : QAbstractButton(parent), m_index(index), m_kind(kind)
{
    // The factory is installed once per process, when the first item is built, so it is in place
    // before any item is asked for its interface.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(shellNavItemAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a mouse click does not move focus here, so the dotted focus frame appears
    // only after keyboard navigation.
    setFocusPolicy(Qt::TabFocus);
}

QSize ShellNavItem::sizeHint() const
{
    switch (m_kind) {
    case Kind::Rail:
        return QSize(ShellView::kRailWidth, 48); // 44 high with 2 above and below
    case Kind::LifeBar:
        return QSize(64, VeltoTheme::kNavigationBarHeight);
    case Kind::WorkBar:
        break;
    }
    // WorkBar items fall through to 64 × 60, matching the 60-pixel bar height ShellView sets for
    // the work shell.
    return QSize(64, 60);
}

void ShellNavItem::setAccent(const QColor &accent, const QColor &idle, const QColor &selectedText, int fillAlpha)
{
    m_accent = accent;
    m_idle = idle;
    m_selectedText = selectedText;
    m_fillAlpha = fillAlpha;
    update();
}

void ShellNavItem::setIconName(const QString &name)
{
    m_iconName = name;
    update();
}

QString ShellNavItem::iconPath() const
{
    if (m_iconName.isEmpty())
        return {};
    // Selected items show the filled variant and others the outlined one. An item with no icon
    // name returns an empty path, and drawIcon skips it.
    return shellIconPath(m_iconName + (isChecked() ? QStringLiteral("_filled") : QStringLiteral("_outlined")));
}

QColor ShellNavItem::iconColor() const { return isChecked() ? m_accent : m_idle; }

int ShellNavItem::iconSize() const
{
    switch (m_kind) {
    case Kind::Rail:
        return 20;
    case Kind::LifeBar:
        return 24;
    case Kind::WorkBar:
        break;
    }
    return 22;
}

void ShellNavItem::drawIcon(QPainter &p, const QPointF &topLeft)
{
    const QString path = iconPath();
    if (path.isEmpty())
        return;
    const QPixmap pm = shellIconPixmap(path, iconSize(), iconColor(), devicePixelRatioF());
    if (!pm.isNull())
        p.drawPixmap(topLeft, pm);
}

void ShellNavItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const int icon = iconSize();
    switch (m_kind) {
    case Kind::Rail: {
        // 44 high with a margin of 8 left and right and 2 above and below.
        const QRectF item = QRectF(rect()).adjusted(8, 2, -8, -2);
        // A fill alpha of 0 turns the highlight off. The work rail uses 46, the life rail 31, and
        // the work bar 0.
        if (on && m_fillAlpha > 0) {
            QColor f = m_accent;
            f.setAlpha(m_fillAlpha);
            p.setPen(Qt::NoPen);
            p.setBrush(f);
            p.drawRoundedRect(item, 8, 8);
        }
        // The icon sits 12 pixels in from the item's left edge, centred vertically. The label
        // starts after the icon and an 8-pixel gap: with a 20-pixel icon it begins 8 + 12 + 20 + 8
        // = 48 pixels from the widget's left edge.
        drawIcon(p, QPointF(item.left() + 12, item.center().y() - icon / 2.0));
        p.setFont(VeltoTextStyles::labelMd().font());
        p.setPen(on ? m_selectedText : m_idle);
        p.drawText(item.adjusted(12 + icon + 8, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        break;
    }
    case Kind::LifeBar: {
        // The standard navigation bar: the icon on a 64 × 32 pill when selected, the label below.
        const VeltoTextStyle label = VeltoTextStyles::labelSm();
        const double labelH = std::ceil(label.lineHeight());
        const double pillW = 64, pillH = 32, gap = 4;
        // The pill, gap and label are centred as one block. For a height of 80 and a 16-pixel
        // label line, top = (80 − 52) / 2 = 14, so the label starts at 14 + 32 + 4 = 50.
        const double top = (height() - (pillH + gap + labelH)) / 2;
        const QRectF pill(width() / 2.0 - pillW / 2, top, pillW, pillH);
        if (on && m_fillAlpha > 0) {
            QColor f = m_accent;
            f.setAlpha(m_fillAlpha);
            p.setPen(Qt::NoPen);
            p.setBrush(f);
            p.drawRoundedRect(pill, pillH / 2, pillH / 2);
        }
        drawIcon(p, pill.center() - QPointF(icon / 2.0, icon / 2.0));
        p.setFont(label.font());
        p.setPen(on ? m_selectedText : m_idle);
        p.drawText(QRectF(0, pill.bottom() + gap, width(), labelH), Qt::AlignCenter, text());
        break;
    }
    case Kind::WorkBar: {
        // A centred column: icon, 3 pixels, label (bolder when selected).
        const VeltoTextStyle label = VeltoTextStyles::labelSm().withWeight(on ? 600 : 400);
        const double labelH = std::ceil(label.lineHeight());
        // Same centring for icon, 3-pixel gap and label. With height 60, icon 22 and a 16-pixel
        // label line, top = (60 − 41) / 2 = 9.5.
        const double top = (height() - (icon + 3 + labelH)) / 2;
        drawIcon(p, QPointF(width() / 2.0 - icon / 2.0, top));
        p.setFont(label.font());
        p.setPen(on ? m_selectedText : m_idle);
        p.drawText(QRectF(0, top + icon + 3, width(), labelH), Qt::AlignCenter, text());
        break;
    }
    }
    // Drawn last, over the item. Shrinking the right and bottom edges by 2 keeps the 1-pixel pen
    // inside the widget.
    if (hasFocus()) {
        p.setPen(QPen(m_accent, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void ShellNavItem::keyPressEvent(QKeyEvent *e)
{
    const bool rail = m_kind == Kind::Rail;
    int step = 0;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Enter clicks once. Its repeats leave step at 0 and go on to the base handler.
        if (e->isAutoRepeat())
            break;
        click();
        e->accept();
        return;
    case Qt::Key_Up:
        step = rail ? -1 : 0;
        break;
    case Qt::Key_Down:
        step = rail ? 1 : 0;
        break;
    case Qt::Key_Left:
        // Arrows move only along the item's own axis: up and down on the rail, left and right on
        // the bars. In right-to-left layouts left and right swap. Any other key leaves step at 0.
        step = rail ? 0 : (layoutDirection() == Qt::RightToLeft ? 1 : -1);
        break;
    case Qt::Key_Right:
        step = rail ? 0 : (layoutDirection() == Qt::RightToLeft ? -1 : 1);
        break;
    default:
        break;
    }
    if (step != 0) {
        // The neighbour among the items of the same rail or bar; the ends stay put.
        const auto siblings = parentWidget()->findChildren<ShellNavItem *>(QString(), Qt::FindDirectChildrenOnly);
        for (ShellNavItem *other : siblings) {
            if (other->m_kind == m_kind && other->m_index == m_index + step) {
                other->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e); // Space clicks
}

RailEmblem::RailEmblem(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }

void RailEmblem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring scales with the shorter side. At 24 pixels, R = 9.6 and r = 6.24, giving a stroke
    // 3.36 wide on a circle of radius 7.92.
    const double side = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    const double R = 0.4 * side;
    const double r = 0.26 * side;
    // g is half the angle of each gap. At 24 pixels, asin(2.4 / 9.6) ≈ 0.253 rad, which opens a
    // chord of 2R·sin g = 4.8 pixels at the outer edge before the round caps narrow it.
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
    // Two arcs, each sweeping π − 2g. One starts just past the bottom and runs through the left
    // side; the other starts just past the top and runs through the right. This leaves gaps
    // centred at top and bottom, and both angles are negated for Qt's direction.
    const double sweep = M_PI - 2 * g;
    for (double start : {M_PI / 2 + g, g - M_PI / 2})
        p.drawArc(arcRect, -deg16(start), -deg16(sweep));
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0xFFC9A84C));
    // Gold centre dot, radius 0.42 of the stroke width: about 1.41 pixels at 24.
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
    // The chip starts on the current active space, and refreshSpace keeps it in step afterwards.
    m_chip = new SpaceToggleChip(activeSpaceProvider(m_c).value(), m_rail);
    auto *chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(12, 0, 12, 0);
    chipRow->addWidget(m_chip);
    railCol->addLayout(chipRow);
    m_chipGap = new QWidget(m_rail);
    m_chipGap->setFixedHeight(16);
    railCol->addWidget(m_chipGap);
    // Both lead to the space-switch screen as a location of its own (go, not push).
    connect(m_chip, &SpaceToggleChip::navigateRequested, this, [this](const QString &loc) { m_nav.go(loc); });

    const int count = branchCount();
    // icons.value(i) gives an empty name past the end of the list, which leaves that item without
    // an icon rather than reading out of range.
    const QStringList icons = work ? workIconNames() : lifeIconNames();
    for (int i = 0; i < count; ++i) {
        auto *item = new ShellNavItem(i, ShellNavItem::Kind::Rail, m_rail);
        item->setIconName(icons.value(i));
        // Each lambda captures its own i, so an item always reports its branch index, whichever
        // item list it is in.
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
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bannerSlot = new QWidget(this);
    m_bannerSlot->setObjectName(QStringLiteral("updateBannerSlot"));
    m_bannerLayout = new QVBoxLayout(m_bannerSlot);
    m_bannerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bannerSlot);
    m_strip = new SpaceMarkerStrip(this);
    connect(m_strip, &SpaceMarkerStrip::navigateRequested, this, [this](const QString &loc) { m_nav.go(loc); });
    column->addWidget(m_strip);
    m_content = new QStackedWidget(this);
    // Stretch 1 gives the content all the height the banner, strip and bar leave free.
    column->addWidget(m_content, 1);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("shellBottomBar"));
    m_bar->setFixedHeight(work ? 60 : VeltoTheme::kNavigationBarHeight);
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    for (int i = 0; i < count; ++i) {
        auto *item = new ShellNavItem(i, work ? ShellNavItem::Kind::WorkBar : ShellNavItem::Kind::LifeBar, m_bar);
        item->setIconName(icons.value(i));
        connect(item, &QAbstractButton::clicked, this, [this, i] { select(i); });
        barRow->addWidget(item, 1);
        m_barItems << item;
    }
    column->addWidget(m_bar);
    row->addLayout(column, 1);

    // The work shell takes only its accent from veltoEmotion; its idle, selected-text and surface
    // colours are the fixed constants above.
    onThemeChanged(this, [this, work, mark] {
        const VeltoColors &colors = veltoColors();
        const QColor accent = work ? veltoEmotion().workAccent : colors.accent;
        const QColor idle = work ? kWorkIdle : colors.textSecondary;
        styleLabel(mark, VeltoTextStyles::labelLg().withLetterSpacing(0.88),
                   work ? kWorkSelectedText : colors.textPrimary);
        fill(m_rail, work ? kWorkRail : colors.surface);
        fill(m_divider, work ? kWorkDivider : colors.border);
        fill(m_bar, work ? kWorkRail : colors.surface);
        if (work)
            fill(this, kWorkPage);
        for (ShellNavItem *item : m_railItems)
            item->setAccent(accent, idle, work ? kWorkSelectedText : accent, work ? 46 : 31);
        // The life bar is the standard navigation bar (unselected in the tertiary text
        // colour, a pill behind the selected icon); the work bar has no pill.
        for (ShellNavItem *item : m_barItems) {
            if (work)
                item->setAccent(accent, kWorkIdle, kWorkSelectedText, 0);
            else
                item->setAccent(accent, colors.textTertiary, accent, VeltoTheme::kNavigationIndicatorAlpha);
        }
    });
    // Both providers affect chip visibility and the strip, so a change in either reruns
    // refreshSpace.
    connect(&activeSpaceProvider(m_c), &ChangeNotifier::changed, this, [this] { refreshSpace(); });
    connect(&workSpaceEnabledProvider(m_c), &ChangeNotifier::changed, this, [this] { refreshSpace(); });

    // Labels come first, then space state and the check on branch 0. applyLayout uses the width at
    // this point, and resizeEvent corrects the form once the real size arrives.
    retranslate();
    refreshSpace();
    setCurrentIndex(0);
    applyLayout();
}

// Must match the lengths of the icon and label lists, 4 for work and 5 for life. Shorter lists
// would leave items blank.
int ShellView::branchCount() const { return m_id == ShellId::Work ? 4 : 5; }

QStringList ShellView::railLabels() const { return m_id == ShellId::Work ? workLabels() : lifeRailLabels(); }
QStringList ShellView::barLabels() const { return m_id == ShellId::Work ? workLabels() : lifeBarLabels(); }

void ShellView::setBanner(QWidget *banner)
{
    // Removes every earlier banner. deleteLater defers destruction until control returns to the
    // event loop, in case the caller is running inside the old banner. A null banner just clears
    // the slot.
    while (QLayoutItem *item = m_bannerLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (banner)
        m_bannerLayout->addWidget(banner);
}

QWidget *ShellView::contentFrame() const
{
    if (m_contentFrame)
        return m_contentFrame;
    return m_content;
}

void ShellView::wrapContent(const std::function<QWidget *(QWidget *content)> &wrap)
{
    QWidget *current = contentFrame();
    // The position is read before wrap runs, because wrap takes the current widget into the frame.
    // Calls can stack: each later wrap receives the previous frame.
    const int at = m_column->indexOf(current);
    QWidget *frame = wrap ? wrap(current) : nullptr;
    if (!frame || frame == current)
        return;
    // Taking the content into the frame removed it from the column; the frame
    // stands where it stood.
    m_column->removeWidget(current);
    m_column->insertWidget(at, frame, 1);
    m_contentFrame = frame;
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
    // The check marks move only when setCurrentIndex is called with the navigator's resulting
    // branch.
    m_nav.selectBranch(index);
}

void ShellView::applyLayout()
{
    // The result is cached so resizeEvent can tell when the width crosses the threshold.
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
    // The strip belongs to the compact form only, so it follows the inverse of the cached desktop
    // flag.
    m_strip->setVisible(!m_desktop);
}

void ShellView::retranslate()
{
    const QStringList rail = railLabels();
    const QStringList bar = barLabels();
    for (ShellNavItem *item : m_railItems) {
        // value() gives an empty label for an index past the list, so a list shorter than
        // branchCount blanks the item instead of failing.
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
    // Visibility is re-applied only when the width crosses kDesktopMinWidth, not on every resize.
    if ((width() >= kDesktopMinWidth) != m_desktop)
        applyLayout();
}

void ShellView::changeEvent(QEvent *e)
{
    // Labels are re-read from the table in force before the base class handles the event.
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(e);
}

} // namespace velto
