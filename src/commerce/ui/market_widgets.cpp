#include "commerce/ui/market_widgets.h"

#include "commerce/ui/commerce_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/widget_support.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace mt = market_text;

ToneColors toneColors(StatusTone tone)
{
    const VeltoColors &c = veltoColors();
    switch (tone) {
    case StatusTone::Accent:
        return {c.accent, c.accentSubtle};
    case StatusTone::Caution: {
        QColor tint = c.caution;
        tint.setAlphaF(0.16);
        return {c.warningText, tint};
    }
    case StatusTone::Neutral:
        break;
    }
    return {c.textSecondary, c.surfaceMuted};
}

namespace {

// A list whose rows stand 16 in from the sides and 12 from the ends.
class InsetListView : public QListView {
public:
    explicit InsetListView(QWidget *parent) : QListView(parent) { setViewportMargins(16, 12, 16, 12); }
};

QFont chipFont() { return VeltoTextStyles::labelSm().font(VeltoTextStyles::textScale()); }

} // namespace

QSizeF statusChipSize(const QString &label)
{
    const QFontMetricsF fm(chipFont());
    return {fm.horizontalAdvance(label) + 16, fm.height() + 6};
}

void paintStatusChip(QPainter &p, const QPointF &topLeft, const QString &label, StatusTone tone)
{
    const ToneColors colors = toneColors(tone);
    const QRectF box(topLeft, statusChipSize(label));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.tint);
    p.drawRoundedRect(box, 4, 4);
    p.setFont(chipFont());
    p.setPen(colors.text);
    p.drawText(box, Qt::AlignCenter, label);
    p.restore();
}

StatusChip::StatusChip(QString label, StatusTone tone, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_tone(tone)
{
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusChip::sizeHint() const { return statusChipSize(m_label).toSize() + QSize(1, 1); }

void StatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintStatusChip(p, QPointF(0, 0), m_label, m_tone);
}

void paintMarketIcon(QPainter &p, const QRectF &box, MarketIcon icon, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    QPen pen(color, qMax<qreal>(1.5, s / 14));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&r](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    switch (icon) {
    case MarketIcon::Box:
        // A parcel: its lid, its body and the label slot.
        p.drawRoundedRect(QRectF(at(0.14, 0.18), at(0.86, 0.36)), s * 0.03, s * 0.03);
        p.drawRoundedRect(QRectF(at(0.2, 0.36), at(0.8, 0.84)), s * 0.03, s * 0.03);
        p.drawLine(at(0.4, 0.5), at(0.6, 0.5));
        break;
    case MarketIcon::GiftCard:
        p.drawRoundedRect(QRectF(at(0.12, 0.24), at(0.88, 0.78)), s * 0.06, s * 0.06);
        p.drawLine(at(0.12, 0.46), at(0.88, 0.46));
        p.drawLine(at(0.38, 0.24), at(0.38, 0.78));
        p.drawEllipse(QRectF(at(0.26, 0.34), at(0.38, 0.46)));
        p.drawEllipse(QRectF(at(0.38, 0.34), at(0.5, 0.46)));
        break;
    case MarketIcon::Image:
        p.drawRoundedRect(QRectF(at(0.14, 0.18), at(0.86, 0.82)), s * 0.06, s * 0.06);
        p.drawEllipse(QRectF(at(0.3, 0.32), at(0.42, 0.44)));
        p.drawPolyline(QList<QPointF>{at(0.2, 0.74), at(0.42, 0.54), at(0.56, 0.66), at(0.66, 0.58), at(0.8, 0.72)});
        break;
    }
    p.restore();
}

void paintMarketCard(QPainter &p, const QRectF &card, bool hovered, bool focused)
{
    const VeltoColors &c = veltoColors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow: two faint rounded layers below the card.
    QColor shadow = c.shadow;
    for (int i = 2; i >= 1; --i) {
        shadow.setAlphaF(0.05 * (3 - i));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(card.adjusted(-i + 1, i, i - 1, i), 12 + i, 12 + i);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p.fillPath(shape, hovered ? c.surfaceMuted : c.surface);
    if (focused) {
        p.setPen(QPen(c.accent, 1.5));
        p.drawPath(shape);
    }
    p.restore();
}

CommerceEmptyState::CommerceEmptyState(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setFixedSize(64, 64);
    icon->setAccessibleName(QString());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_title = themedLabel(title, this, VeltoTextStyles::titleMd(), &VeltoColors::textSecondary, Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_subtitle = themedLabel(subtitle, this, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary, Qt::AlignHCenter);
    column->addWidget(m_subtitle);
    column->addStretch(1);
    setAccessibleName(title);
    onThemeChanged(icon, [icon] {
        const qreal dpr = icon->devicePixelRatioF();
        QPixmap pm(QSize(64, 64) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintMarketIcon(p, QRectF(0, 0, 64, 64), MarketIcon::Box, veltoColors().textTertiary);
        p.end();
        icon->setPixmap(pm);
    });
}

void bindMarketBackKeys(QWidget *widget, std::function<void()> onBack)
{
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Back)}) {
        auto *shortcut = new QShortcut(key, widget);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, widget, onBack);
    }
}

MarketListBody::MarketListBody(Look look, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_stack(new QStackedWidget(this)), m_list(new InsetListView(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);
    m_stack->addWidget(new SkeletonList(4, m_look.skeletonLeadingBox, QMargins(16, 16, 16, 16), m_stack));

    auto *failed = new QWidget(m_stack);
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(32, 32, 32, 32);
    failedColumn->setSpacing(0);
    failedColumn->addStretch(1);
    failedColumn->addWidget(
        themedLabel(m_look.failed, failed, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    failedColumn->addSpacing(12);
    m_retry = new QPushButton(mt::kRetry, failed);
    setButtonVariant(m_retry, "text");
    m_retry->setAccessibleName(mt::kRetry);
    connect(m_retry, &QPushButton::clicked, this, [this] { retry(); });
    failedColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    m_stack->addWidget(failed);

    m_empty = new CommerceEmptyState(m_look.emptyTitle, m_look.emptySubtitle, m_stack);
    m_stack->addWidget(m_empty);

    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(m_look.accessibleName);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { emit rowOpened(index.row()); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { emit rowOpened(index.row()); });
    m_stack->addWidget(m_list);
}

void MarketListBody::setListParts(QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    model->setParent(this);
    delegate->setParent(this);
    m_list->setModel(model);
    m_list->setItemDelegate(delegate);
    m_pull = new VeltoPullToRefresh(
        m_list,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                self->retry();
            co_return;
        },
        false);
}

void MarketListBody::showView(View view)
{
    if (view == m_view && m_stack->currentIndex() == int(view))
        return;
    m_view = view;
    m_stack->setCurrentIndex(int(view));
}

ScrollKeeper::ScrollKeeper(QListView *list) : m_list(list), m_value(list->verticalScrollBar()->value()) {}

ScrollKeeper::~ScrollKeeper()
{
    if (!m_list)
        return;
    // Lay the new rows out first, so the bar has its new range when the value goes back.
    m_list->doItemsLayout();
    m_list->verticalScrollBar()->setValue(m_value);
}

} // namespace velto
