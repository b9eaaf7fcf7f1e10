/*
 * Provides the effect picker shown in a bottom sheet: a fixed catalogue of effects in three
 * categories, a tab row for choosing the category, and a four-column grid of painted EffectCell
 * buttons. Choosing a tab records the category and calls fill, which restyles the tabs and
 * rebuilds the grid from scratch. Clicking a cell passes its effect to the onSelect callback
 * without closing anything. showEffectTray wires the tray's close button to dismiss the hosting
 * sheet through a shared weak pointer that is set once the sheet exists.
 */
#include "calls/ui/effect_tray.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// Border colour for a highlighted tile; the chosen tab's stylesheet repeats the same value as
// #6A7490.
const QColor kEffectAccent(0x6A, 0x74, 0x90);

QFrame *trayDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Returns an empty label for values outside the three categories.
QString categoryLabel(EffectCategory c)
{
    switch (c) {
    case EffectCategory::face:
        return QStringLiteral("얼굴꾸미기");
    case EffectCategory::mask:
        return QStringLiteral("얼굴가면");
    case EffectCategory::voice:
        return QStringLiteral("음성변조");
    }
    return {};
}

} // namespace

const QList<Effect> &Effect::all()
{
    // Built once on the first call. Each category begins with its own "none" entry under a
    // distinct id, so object names built from the ids stay distinct.
    static const QList<Effect> effects{
        {QStringLiteral("none"), QStringLiteral("없음"), EffectCategory::face},
        {QStringLiteral("smooth"), QStringLiteral("뽀샤시"), EffectCategory::face},
        {QStringLiteral("warm"), QStringLiteral("따뜻하게"), EffectCategory::face},
        {QStringLiteral("vivid"), QStringLiteral("활력있게"), EffectCategory::face},
        {QStringLiteral("cat_face"), QStringLiteral("고양이"), EffectCategory::face},
        {QStringLiteral("mask_none"), QStringLiteral("없음"), EffectCategory::mask},
        {QStringLiteral("cat_mask"), QStringLiteral("고양이 가면"), EffectCategory::mask},
        {QStringLiteral("bunny"), QStringLiteral("귀 토끼"), EffectCategory::mask},
        {QStringLiteral("premium_mask"), QStringLiteral("프리미엄"), EffectCategory::mask},
        {QStringLiteral("party"), QStringLiteral("파티"), EffectCategory::mask},
        {QStringLiteral("voice_none"), QStringLiteral("없음"), EffectCategory::voice},
        {QStringLiteral("chipmunk"), QStringLiteral("다람쥐"), EffectCategory::voice},
        {QStringLiteral("robot"), QStringLiteral("로봇"), EffectCategory::voice},
    };
    return effects;
}

EffectCell::EffectCell(Effect effect, QWidget *parent) : QAbstractButton(parent), m_effect(std::move(effect))
{
    // Object names are "effect_" plus the id, e.g. effect_robot.
    setObjectName(QStringLiteral("effect_") + m_effect.id);
    setAccessibleName(m_effect.label);
    setFocusPolicy(Qt::StrongFocus);
    setFont(VeltoTextStyles::bodySm().font());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void EffectCell::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A highlighted cell gets a 2 px accent border and shows centre text in place of the symbol.
    p.setPen(isHighlighted() ? QPen(kEffectAccent, 2) : Qt::NoPen);
    p.setBrush(c.surfaceMuted);
    p.drawRoundedRect(tile, 12, 12);
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(3, 3, -3, -3), 10, 10);
    }
    const QFontMetrics fm(font());
    // The 28 px symbol is centred horizontally and raised so the label fits beneath it. For a tile
    // from y = 1 to 81 with 16 px text, the symbol spans 17 to 45 and the label spans 59 to 75.
    const QRectF symbol(tile.center().x() - 14, tile.top() + (tile.height() - fm.height()) / 2 - 16, 28, 28);
    p.setPen(QPen(c.textSecondary, 1.6));
    p.setBrush(Qt::NoBrush);
    if (isHighlighted()) {
        p.setPen(c.textPrimary);
        // The text box is widened 20 px on each side beyond the symbol so a short word is not
        // clipped.
        p.drawText(symbol.adjusted(-20, 0, 20, 0), Qt::AlignCenter, centreText());
    } else if (m_effect.category == EffectCategory::voice) {
        // A sound wave: bars rising and falling about the middle.
        const qreal heights[] = {8, 16, 24, 16, 8};
        // Five bars, 5.5 px apart and starting 3 px in, with heights from 8 to 24 centred on the
        // symbol's middle.
        for (int i = 0; i < 5; ++i) {
            const qreal x = symbol.left() + 3 + i * 5.5;
            p.drawLine(QPointF(x, symbol.center().y() - heights[i] / 2),
                       QPointF(x, symbol.center().y() + heights[i] / 2));
        }
    } else {
        // A face outline: the head, two eyes and a smile.
        p.drawEllipse(symbol.adjusted(2, 2, -2, -2));
        p.drawPoint(QPointF(symbol.center().x() - 5, symbol.center().y() - 3));
        p.drawPoint(QPointF(symbol.center().x() + 5, symbol.center().y() - 3));
        // Angles are in sixteenths of a degree, so the smile runs from 200° through 140° to 340°,
        // the lower part of the circle.
        p.drawArc(symbol.adjusted(8, 9, -8, -7), 200 * 16, 140 * 16);
    }
    p.setPen(c.textPrimary);
    const QRectF labelBox(tile.left() + 4, tile.bottom() - fm.height() - 6, tile.width() - 8, fm.height());
    // A long label is cut with an ellipsis to the box width.
    p.drawText(labelBox, Qt::AlignCenter, fm.elidedText(m_effect.label, Qt::ElideRight, int(labelBox.width())));
}

EffectTray::EffectTray(std::function<void()> onClose, std::function<void(const Effect &)> onSelect, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("EffectTray"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(
        themedLabel(QStringLiteral("나만의 표현"), this, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary), 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("effectTrayClose"));
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(QStringLiteral("닫기"));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    // The close callback is moved into the lambda, and a null callback makes the button do
    // nothing.
    connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    m_close = close;
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(trayDivider(this));
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    // Tabs are appended in face, mask, voice order. tab() and fill() find them by the category's
    // integer value, so this order has to match the category values.
    for (EffectCategory cat : {EffectCategory::face, EffectCategory::mask, EffectCategory::voice}) {
        auto *tab = new QPushButton(categoryLabel(cat), this);
        tab->setObjectName(QStringLiteral("effectTab"));
        tab->setAccessibleName(categoryLabel(cat));
        tab->setCheckable(true);
        tab->setAutoDefault(false);
        tab->setFixedHeight(44);
        tab->setFlat(true);
        // A click on the chosen tab unchecks it, but the fill that follows checks it again.
        connect(tab, &QPushButton::clicked, this, [this, cat] { choose(cat); });
        tabs->addWidget(tab, 1);
        m_tabs << tab;
    }
    column->addLayout(tabs);
    column->addWidget(trayDivider(this));
    m_grid = new QGridLayout;
    m_grid->setSpacing(12);
    column->addLayout(m_grid);
    column->addStretch(1);
    // Styles the tabs and builds the first grid now that the grid layout exists.
    fill();
}

QList<Effect> EffectTray::filtered(EffectCategory category)
{
    QList<Effect> out;
    for (const Effect &e : Effect::all())
        if (e.category == category)
            out << e;
    return out;
}

// QList::value returns null for a category that has no tab.
QPushButton *EffectTray::tab(EffectCategory category) const { return m_tabs.value(int(category)); }

void EffectTray::choose(EffectCategory category)
{
    m_category = category;
    fill();
}

void EffectTray::fill()
{
    const VeltoColors &c = veltoColors();
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool chosen = i == int(m_category);
        m_tabs[i]->setChecked(chosen);
        // Styles are reapplied on every fill so only the chosen tab carries the underline and the
        // heavier weight.
        m_tabs[i]->setStyleSheet(
            chosen
                ? QStringLiteral("QPushButton{color:%1;font-weight:600;border:none;border-bottom:2px solid #6A7490;}")
                      .arg(cssColor(c.textPrimary))
                : QStringLiteral("QPushButton{color:%1;font-weight:500;border:none;}").arg(cssColor(c.textSecondary)));
    }
    // Every fill deletes the old cells and rebuilds the grid, so cell pointers do not outlive the
    // next fill.
    qDeleteAll(m_cells);
    m_cells.clear();
    const QList<Effect> effects = filtered(m_category);
    for (int i = 0; i < effects.size(); ++i) {
        auto *cell = new EffectCell(effects[i], this);
        // The effect is captured by value, so the handler does not depend on the cell list.
        connect(cell, &QAbstractButton::clicked, this, [this, e = effects[i]] {
            if (m_onSelect)
                m_onSelect(e); // the tray stays open
        });
        // Cells flow in rows of four, e.g. the sixth effect (i = 5) goes to row 1, column 1.
        m_grid->addWidget(cell, i / 4, i % 4);
        m_cells << cell;
    }
    for (int col = 0; col < 4; ++col)
        m_grid->setColumnStretch(col, 1);
}

VeltoBottomSheet *showEffectTray(QWidget *anchor, std::function<void(const Effect &)> onSelect)
{
    // The tray is made before the sheet exists, so its close callback reads the sheet through a
    // shared pointer that is filled in below. The QPointer goes null if the sheet is destroyed,
    // which turns close into a no-op.
    auto sheetRef = std::make_shared<QPointer<VeltoBottomSheet>>();
    auto *tray = new EffectTray(
        [sheetRef] {
            if (*sheetRef)
                (*sheetRef)->dismiss();
        },
        std::move(onSelect));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, tray, QStringLiteral("나만의 표현"));
    // If the sheet cannot be opened, the pointer stays empty and null is returned.
    if (!sheet)
        return nullptr;
    *sheetRef = sheet;
    sheet->setExtent(0.5, 0.5, 0.4);
    // Initial focus goes to the face tab.
    tray->tab(EffectCategory::face)->setFocus();
    return sheet;
}

} // namespace velto
