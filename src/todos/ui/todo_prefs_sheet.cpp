#include "todos/ui/todo_prefs_sheet.h"

#include "todos/todo_prefs.h"
#include "todos/todo_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_switch.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace velto {

namespace tx = todo_text;

namespace {

QLabel *prefsSectionLabel(const QString &text, QWidget *parent)
{
    QLabel *l = wpLabel(text, parent, VeltoTextStyles::labelMd(), wp::secondaryText());
    l->setContentsMargins(0, 12, 0, 4);
    return l;
}

QString selectedWord(bool on) { return on ? tx::kSelected : tx::kNotSelected; }

} // namespace

TodoPrefsSheet::TodoPrefsSheet(AppContainer &c, QWidget *parent) : QWidget(parent), m_prefs(todoPrefsProvider(c))
{
    setAccessibleName(tx::kPrefsTitle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->addWidget(wpLabel(tx::kPrefsTitle, this, VeltoTextStyles::titleMd(), wp::primaryText()), 1);
    auto *close = new QToolButton(this);
    close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 18, wp::secondaryText()));
    close->setAccessibleName(tx::kClose);
    close->setToolTip(tx::kClose);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        if (auto *sheet = VeltoBottomSheet::current(this))
            sheet->finish(QVariant());
    });
    m_close = close;
    header->addWidget(close);
    column->addLayout(header);

    // View mode: three equal segments.
    column->addWidget(prefsSectionLabel(tx::kPrefsView, this));
    auto *segments = new QWidget(this);
    segments->setObjectName(QStringLiteral("todoViewSegments"));
    segments->setAttribute(Qt::WA_StyledBackground);
    segments->setStyleSheet(
        QStringLiteral("#todoViewSegments{background:%1;border-radius:10px;}"
                       "#todoViewSegments QPushButton{background:transparent;color:%2;border:none;padding:8px;"
                       "border-radius:8px;}"
                       "#todoViewSegments QPushButton:checked{background:%3;color:%4;font-weight:bold;}"
                       "#todoViewSegments QPushButton[dimmed=\"true\"]{color:%5;}"
                       "#todoViewSegments QPushButton:focus{border:1px solid %4;}")
            .arg(wp::lowSurface().name(), wp::secondaryText().name(), wp::raisedSurface().name(),
                 wp::primaryText().name(), wp::muted().name()));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(4, 4, 4, 4);
    const QString viewLabels[] = {tx::kViewOutline, tx::kViewFlat, tx::kViewKanban};
    const TodoViewMode modes[] = {TodoViewMode::outline, TodoViewMode::flat, TodoViewMode::kanban};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(viewLabels[i], segments);
        b->setCheckable(true);
        b->setFont(VeltoTextStyles::labelMd().font());
        b->setCursor(Qt::PointingHandCursor);
        const TodoViewMode mode = modes[i];
        connect(b, &QPushButton::clicked, this, [this, mode] {
            // Any choice here ends the first run too.
            m_prefs.update(m_prefs.value().copyWith({.view = mode, .initialized = true}));
            if (mode == TodoViewMode::kanban && narrow())
                VeltoToast::show(this, tx::kKanbanWide, std::chrono::milliseconds(2000));
        });
        segmentRow->addWidget(b, 1);
        m_views << b;
    }
    column->addWidget(segments);

    column->addWidget(prefsSectionLabel(tx::kPrefsDensity, this));
    auto *densityRow = new QHBoxLayout;
    const QString densityLabels[] = {tx::kDensityComfortable, tx::kDensityCompact};
    const TodoDensity densities[] = {TodoDensity::comfortable, TodoDensity::compact};
    auto *densityGroup = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(densityLabels[i], this);
        r->setFont(VeltoTextStyles::bodyMd().font());
        r->setStyleSheet(QStringLiteral("QRadioButton{color:%1;}").arg(wp::primaryText().name()));
        densityGroup->addButton(r, i);
        const TodoDensity density = densities[i];
        connect(r, &QRadioButton::clicked, this,
                [this, density] { m_prefs.update(m_prefs.value().copyWith({.density = density})); });
        densityRow->addWidget(r);
        m_densities << r;
    }
    densityRow->addStretch(1);
    column->addLayout(densityRow);

    column->addWidget(prefsSectionLabel(tx::kPrefsFont, this));
    auto *fontRow = new QHBoxLayout;
    QLabel *small = wpLabel(tx::kFontGlyph, this, VeltoTextStyles::bodySm(), wp::secondaryText());
    small->setWordWrap(false);
    fontRow->addWidget(small);
    m_font = new QSlider(Qt::Horizontal, this);
    m_font->setRange(0, 2);
    m_font->setPageStep(1);
    m_font->setTickPosition(QSlider::TicksBelow);
    m_font->setAccessibleName(tx::kPrefsFont);
    m_font->setAccessibleDescription(tx::kFontHint);
    connect(m_font, &QSlider::valueChanged, this, [this](int stop) {
        const int at = std::clamp(stop, 0, 2);
        if (todoFontStop(m_prefs.value().fontScale) == at &&
            std::fabs(m_prefs.value().fontScale - kTodoFontScales[at]) <= 0.01)
            return;
        m_prefs.update(m_prefs.value().copyWith({.fontScale = kTodoFontScales[at]}));
    });
    fontRow->addWidget(m_font, 1);
    QLabel *large = wpLabel(tx::kFontGlyph, this, VeltoTextStyles::titleLg(), wp::secondaryText());
    large->setWordWrap(false);
    fontRow->addWidget(large);
    column->addLayout(fontRow);

    column->addWidget(prefsSectionLabel(tx::kPrefsShow, this));
    auto *switchRow = new QHBoxLayout;
    const QString switchLabels[] = {tx::kShowCategory, tx::kShowAssignee, tx::kShowStatus};
    for (int i = 0; i < 3; ++i) {
        switchRow->addWidget(wpLabel(switchLabels[i], this, VeltoTextStyles::bodySm(), wp::lightText()));
        auto *s = new WpSwitch(this);
        connect(s, &QAbstractButton::clicked, this, [this, i] {
            const TodoPrefs &p = m_prefs.value();
            TodoPrefs::Changes change;
            if (i == 0)
                change.showCategory = !p.showCategory;
            else if (i == 1)
                change.showAssignee = !p.showAssignee;
            else
                change.showStatus = !p.showStatus;
            m_prefs.update(p.copyWith(change));
        });
        switchRow->addWidget(s);
        switchRow->addSpacing(12);
        m_switches << s;
    }
    switchRow->addStretch(1);
    column->addLayout(switchRow);

    connect(&m_prefs, &ChangeNotifier::changed, this, [this] { sync(); });
    sync();
}

bool TodoPrefsSheet::narrow() const
{
    const QWidget *w = window();
    return (w ? w->width() : width()) < 600;
}

void TodoPrefsSheet::sync()
{
    const TodoPrefs &p = m_prefs.value();
    const TodoViewMode modes[] = {TodoViewMode::outline, TodoViewMode::flat, TodoViewMode::kanban};
    const QString viewLabels[] = {tx::kViewOutline, tx::kViewFlat, tx::kViewKanban};
    for (int i = 0; i < 3; ++i) {
        const bool on = p.view == modes[i];
        m_views[i]->setChecked(on);
        m_views[i]->setAccessibleName(viewLabels[i] + tx::kViewSuffix);
        m_views[i]->setAccessibleDescription(selectedWord(on));
        // The board is advised against on a narrow window, but stays choosable.
        const bool dimmed = i == 2 && !on && narrow();
        if (m_views[i]->property("dimmed").toBool() != dimmed) {
            m_views[i]->setProperty("dimmed", dimmed);
            m_views[i]->style()->unpolish(m_views[i]);
            m_views[i]->style()->polish(m_views[i]);
        }
    }
    const QString densityLabels[] = {tx::kDensityComfortable, tx::kDensityCompact};
    for (int i = 0; i < 2; ++i) {
        const bool on = (p.density == TodoDensity::compact) == (i == 1);
        m_densities[i]->setChecked(on);
        m_densities[i]->setAccessibleName(densityLabels[i] + tx::kDensitySuffix);
        m_densities[i]->setAccessibleDescription(selectedWord(on));
    }
    const int stop = todoFontStop(p.fontScale);
    {
        const QSignalBlocker quiet(m_font);
        m_font->setValue(stop);
    }
    const QString fontNames[] = {tx::kFontSmall, tx::kFontMedium, tx::kFontLarge};
    m_font->setAccessibleDescription(fontNames[stop] + QStringLiteral(", ") + tx::kFontHint);
    const bool shows[] = {p.showCategory, p.showAssignee, p.showStatus};
    const QString switchLabels[] = {tx::kShowCategory, tx::kShowAssignee, tx::kShowStatus};
    for (int i = 0; i < 3; ++i) {
        m_switches[i]->setChecked(shows[i]);
        m_switches[i]->setAccessibleName(switchLabels[i] + tx::kShowSuffix);
        m_switches[i]->setAccessibleDescription(shows[i] ? tx::kOn : tx::kOff);
    }
}

void TodoPrefsSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::lowSurface());
}

VeltoBottomSheet *showTodoPrefsSheet(QWidget *anchor, AppContainer &c)
{
    auto *sheet = VeltoBottomSheet::open(anchor, new TodoPrefsSheet(c), tx::kPrefsTitle);
    if (sheet)
        sheet->setTopRadius(16);
    return sheet;
}

} // namespace velto
