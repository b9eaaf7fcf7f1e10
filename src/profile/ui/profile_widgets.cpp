#include "profile/ui/profile_widgets.h"
#include "profile/profile_texts.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtMath>

namespace velto {

namespace {

// Every icon is drawn on a 24-unit grid.
void drawIcon(QPainter &p, ProfileIcon icon, const QColor &color, bool filled)
{
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QBrush fill = filled ? QBrush(color) : QBrush(Qt::NoBrush);
    auto poly = [&p](std::initializer_list<QPointF> pts) { p.drawPolyline(QPolygonF(QList<QPointF>(pts))); };
    switch (icon) {
    case ProfileIcon::Settings: {
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 7 * qCos(a), 12 + 7 * qSin(a)), QPointF(12 + 9.5 * qCos(a), 12 + 9.5 * qSin(a)));
        }
        p.drawEllipse(QPointF(12, 12), 7, 7);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case ProfileIcon::Heart: {
        QPainterPath h;
        h.moveTo(12, 20);
        h.cubicTo(2, 13, 3, 4, 8.5, 4.5);
        h.cubicTo(10.5, 4.7, 11.5, 6, 12, 7.5);
        h.cubicTo(12.5, 6, 13.5, 4.7, 15.5, 4.5);
        h.cubicTo(21, 4, 22, 13, 12, 20);
        p.setBrush(fill);
        p.drawPath(h);
        break;
    }
    case ProfileIcon::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case ProfileIcon::Badge:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
        p.drawEllipse(QPointF(9, 12), 2, 2);
        p.drawLine(QPointF(6, 17), QPointF(12, 17));
        p.drawLine(QPointF(14, 11), QPointF(18, 11));
        p.drawLine(QPointF(14, 15), QPointF(18, 15));
        p.drawRect(QRectF(10, 3, 4, 3));
        break;
    case ProfileIcon::Payments:
        p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    case ProfileIcon::Checklist:
        poly({{3, 7}, {5, 9}, {8, 5}});
        poly({{3, 16}, {5, 18}, {8, 14}});
        p.drawLine(QPointF(11, 7), QPointF(21, 7));
        p.drawLine(QPointF(11, 16), QPointF(21, 16));
        break;
    case ProfileIcon::Flag:
        p.drawLine(QPointF(5, 3), QPointF(5, 21));
        poly({{5, 4}, {19, 4}, {16, 8.5}, {19, 13}, {5, 13}});
        break;
    case ProfileIcon::Gavel:
        p.save();
        p.translate(12, 10);
        p.rotate(-45);
        p.drawRect(QRectF(-5, -3, 10, 6));
        p.drawLine(QPointF(0, 3), QPointF(0, 12));
        p.restore();
        p.drawLine(QPointF(4, 21), QPointF(14, 21));
        break;
    case ProfileIcon::Verified: {
        QPainterPath star;
        for (int i = 0; i < 16; ++i) {
            const qreal a = i * M_PI / 8 - M_PI / 2;
            const qreal r = i % 2 ? 8 : 10;
            const QPointF pt(12 + r * qCos(a), 12 + r * qSin(a));
            if (i == 0)
                star.moveTo(pt);
            else
                star.lineTo(pt);
        }
        star.closeSubpath();
        p.setBrush(fill);
        p.drawPath(star);
        p.setPen(QPen(filled ? QColor(Qt::white) : color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        poly({{8, 12}, {11, 15}, {16, 9}});
        break;
    }
    case ProfileIcon::VerifiedUser:
    case ProfileIcon::ShieldCheck: {
        QPainterPath s;
        s.moveTo(12, 2.5);
        s.lineTo(20, 6);
        s.cubicTo(20, 13, 17, 18.5, 12, 21.5);
        s.cubicTo(7, 18.5, 4, 13, 4, 6);
        s.closeSubpath();
        p.drawPath(s);
        poly({{8.5, 12}, {11, 14.5}, {15.5, 9.5}});
        break;
    }
    case ProfileIcon::Restore:
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -300 * 16);
        poly({{3, 9}, {4.5, 12.5}, {8, 11}});
        poly({{12, 8}, {12, 12}, {15, 14}});
        break;
    case ProfileIcon::Devices:
        p.drawRoundedRect(QRectF(2, 5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(1, 18), QPointF(15, 18));
        p.drawRoundedRect(QRectF(17, 9, 5, 10), 1, 1);
        break;
    case ProfileIcon::ManageAccounts:
    case ProfileIcon::Person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        break;
    case ProfileIcon::PersonOff:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case ProfileIcon::FactCheck:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawLine(QPointF(6, 9), QPointF(11, 9));
        p.drawLine(QPointF(6, 14), QPointF(11, 14));
        poly({{13, 12}, {15, 14}, {19, 9}});
        break;
    case ProfileIcon::Download:
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        poly({{7, 10}, {12, 15}, {17, 10}});
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case ProfileIcon::Bookmark:
        poly({{6, 3}, {18, 3}, {18, 21}, {12, 16}, {6, 21}, {6, 3}});
        break;
    case ProfileIcon::Explicit:
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        poly({{15, 7}, {9, 7}, {9, 17}, {15, 17}});
        p.drawLine(QPointF(9, 12), QPointF(14, 12));
        break;
    case ProfileIcon::Lock:
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
        p.drawLine(QPointF(8, 10), QPointF(8, 10));
        break;
    case ProfileIcon::Wallet:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
        p.drawRoundedRect(QRectF(14, 10, 7, 6), 1, 1);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
        break;
    case ProfileIcon::Contrast: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath half;
        half.moveTo(12, 3);
        half.arcTo(QRectF(3, 3, 18, 18), 90, -180);
        half.closeSubpath();
        p.fillPath(half, color);
        break;
    }
    case ProfileIcon::Bell:
    case ProfileIcon::BellRinging: {
        QPainterPath b;
        b.moveTo(5, 17);
        b.lineTo(19, 17);
        b.lineTo(17, 14);
        b.lineTo(17, 10);
        b.cubicTo(17, 6, 15, 4, 12, 4);
        b.cubicTo(9, 4, 7, 6, 7, 10);
        b.lineTo(7, 14);
        b.closeSubpath();
        p.drawPath(b);
        p.drawLine(QPointF(10, 20), QPointF(14, 20));
        if (icon == ProfileIcon::BellRinging) {
            p.drawArc(QRectF(1, 4, 6, 10), 100 * 16, 80 * 16);
            p.drawArc(QRectF(17, 4, 6, 10), 0, 80 * 16);
        }
        break;
    }
    case ProfileIcon::Swap:
        p.drawLine(QPointF(4, 8), QPointF(19, 8));
        poly({{15, 4}, {19, 8}, {15, 12}});
        p.drawLine(QPointF(5, 16), QPointF(20, 16));
        poly({{9, 12}, {5, 16}, {9, 20}});
        break;
    case ProfileIcon::Phone: {
        QPainterPath ph;
        ph.moveTo(6, 3);
        ph.lineTo(9, 3);
        ph.lineTo(10.5, 8);
        ph.lineTo(8.5, 9.5);
        ph.cubicTo(9.5, 12, 12, 14.5, 14.5, 15.5);
        ph.lineTo(16, 13.5);
        ph.lineTo(21, 15);
        ph.lineTo(21, 18);
        ph.cubicTo(21, 19.5, 20, 21, 18, 21);
        ph.cubicTo(10, 20, 4, 14, 3, 6);
        ph.cubicTo(3, 4, 4.5, 3, 6, 3);
        p.drawPath(ph);
        break;
    }
    case ProfileIcon::Leaf: {
        QPainterPath l;
        l.moveTo(5, 19);
        l.cubicTo(3, 9, 10, 4, 20, 4);
        l.cubicTo(20, 14, 15, 20, 5, 19);
        p.drawPath(l);
        p.drawLine(QPointF(5, 19), QPointF(14, 10));
        break;
    }
    case ProfileIcon::Logout:
        poly({{10, 4}, {4, 4}, {4, 20}, {10, 20}});
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        poly({{16, 8}, {20, 12}, {16, 16}});
        break;
    case ProfileIcon::Moon: {
        QPainterPath m;
        m.moveTo(15, 3.5);
        m.arcTo(QRectF(3, 3, 18, 18), 60, 250);
        m.cubicTo(14, 21, 9, 13, 15, 3.5);
        p.drawPath(m);
        break;
    }
    case ProfileIcon::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        poly({{12, 7}, {12, 12}, {15.5, 14}});
        break;
    case ProfileIcon::Close:
    case ProfileIcon::Cross:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case ProfileIcon::Hourglass:
        poly({{6, 3}, {18, 3}});
        poly({{6, 21}, {18, 21}});
        poly({{7, 3}, {7, 7}, {12, 12}, {7, 17}, {7, 21}});
        poly({{17, 3}, {17, 7}, {12, 12}, {17, 17}, {17, 21}});
        break;
    case ProfileIcon::Question:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawArc(QRectF(9, 6, 6, 6), 180 * 16, -240 * 16);
        p.drawLine(QPointF(12, 12), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    case ProfileIcon::Warning:
        poly({{12, 3}, {22, 20}, {2, 20}, {12, 3}});
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    case ProfileIcon::Diamond:
        poly({{6, 4}, {18, 4}, {22, 9}, {12, 21}, {2, 9}, {6, 4}});
        p.drawLine(QPointF(2, 9), QPointF(22, 9));
        break;
    case ProfileIcon::CloudOff: {
        QPainterPath c;
        c.moveTo(7, 18);
        c.cubicTo(2, 18, 2, 11, 7, 11);
        c.cubicTo(8, 6, 15, 5, 17, 10);
        c.cubicTo(22, 10, 22, 18, 17, 18);
        c.closeSubpath();
        p.drawPath(c);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    }
    case ProfileIcon::CheckCircle:
        p.setBrush(fill);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(QPen(filled ? QColor(Qt::white) : color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        poly({{8, 12}, {11, 15}, {16, 9}});
        break;
    case ProfileIcon::Dialpad:
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                p.drawEllipse(QPointF(6 + col * 6, 5 + r * 6), 1.2, 1.2);
        p.drawEllipse(QPointF(12, 21), 1.2, 1.2);
        break;
    case ProfileIcon::Chevron:
        poly({{9, 5}, {16, 12}, {9, 19}});
        break;
    case ProfileIcon::Copy:
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        poly({{5, 16}, {4, 16}, {4, 3}, {15, 3}, {15, 5}});
        break;
    case ProfileIcon::Dot:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 4, 4);
        break;
    }
}

void restyleLabel(QLabel *label, const VeltoTextStyle &style, const QColor &color)
{
    if (label)
        styleLabel(label, style, color);
}

} // namespace

QPixmap profileIcon(ProfileIcon icon, int size, const QColor &color, bool filled)
{
    const qreal dpr = 2.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    drawIcon(p, icon, color, filled);
    return pm;
}

IconView::IconView(ProfileIcon icon, int size, std::function<QColor()> color, QWidget *parent, bool filled)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color)), m_filled(filled)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::set(ProfileIcon icon, std::function<QColor()> color, bool filled)
{
    m_icon = icon;
    m_color = std::move(color);
    m_filled = filled;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(m_size / 24.0, m_size / 24.0);
    drawIcon(p, m_icon, m_color(), m_filled);
}

TileRow::TileRow(ProfileIcon icon, const QString &title, const QString &subtitle, std::function<void()> onTap,
                 QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("tileRow"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(16, 12, 12, 12);
    h->setSpacing(12);
    m_icon = new IconView(
        icon, 22, [this] { return m_muted ? veltoColors().textDisabled : veltoColors().textPrimary; }, this);
    h->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    h->addLayout(texts, 1);
    m_trailingHost = new QWidget(this);
    auto *t = new QHBoxLayout(m_trailingHost);
    t->setContentsMargins(0, 0, 0, 0);
    m_trailingHost->hide();
    h->addWidget(m_trailingHost, 0, Qt::AlignVCenter);
    m_chevron = new IconView(
        ProfileIcon::Chevron, 18, [] { return veltoColors().textTertiary; }, this);
    h->addWidget(m_chevron, 0, Qt::AlignVCenter);
    setOnTap(m_onTap);
    onThemeChanged(this, [this] { restyle(); });
}

void TileRow::restyle()
{
    const VeltoColors &c = veltoColors();
    restyleLabel(m_title, VeltoTextStyles::bodyMd(), m_muted ? c.textDisabled : c.*m_titleRole);
    restyleLabel(m_subtitle, VeltoTextStyles::bodySm(), m_muted ? c.textDisabled : c.*m_subtitleRole);
    update();
}

void TileRow::setTrailing(QWidget *widget)
{
    widget->setParent(m_trailingHost);
    m_trailingHost->layout()->addWidget(widget);
    m_trailingHost->show();
}

void TileRow::setChevron(bool shown) { m_chevron->setVisible(shown); }
void TileRow::setTitleColor(QColor VeltoColors::*role)
{
    m_titleRole = role;
    restyle();
}
void TileRow::setSubtitleColor(QColor VeltoColors::*role)
{
    m_subtitleRole = role;
    restyle();
}
void TileRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    if (isTappable())
        markAccessibleButton(this, m_title->text());
    setAccessibleDescription(subtitle);
}

void TileRow::setMuted(bool muted)
{
    m_muted = muted;
    if (muted)
        setOnTap({});
    restyle();
}

void TileRow::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    const bool tappable = bool(m_onTap);
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_chevron->setVisible(tappable);
    if (tappable)
        markAccessibleButton(this, m_title->text());
    else
        setAccessibleName(m_title->text());
    setAccessibleDescription(m_subtitle->text());
}

void TileRow::activate()
{
    if (m_onTap) {
        auto run = m_onTap; // the action may replace the row
        run();
    }
}

void TileRow::paintEvent(QPaintEvent *)
{
    if (!isTappable() || !(m_hover || hasFocus()))
        return;
    QPainter p(this);
    QColor ink = veltoColors().textPrimary;
    ink.setAlpha(hasFocus() ? 22 : 12);
    p.fillRect(rect(), ink);
}

void TileRow::mouseReleaseEvent(QMouseEvent *e)
{
    if (isTappable() && rect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton)
        activate();
}

void TileRow::keyPressEvent(QKeyEvent *e)
{
    if (isTappable() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TileRow::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}
void TileRow::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

RowsCard::RowsCard(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void RowsCard::addRow(QWidget *row)
{
    if (!m_rows.isEmpty())
        m_column->addWidget(new Hairline(this));
    row->setParent(this);
    m_column->addWidget(row);
    m_rows.append(row);
}

void RowsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(veltoColors().border, 1));
    p.setBrush(veltoColors().surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

Hairline::Hairline(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

void Hairline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(veltoColors().border, 0.5));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

ToggleSwitch::ToggleSwitch(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setText(accessibleName);
}

QSize ToggleSwitch::sizeHint() const { return QSize(46, 28); }

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VeltoColors &c = veltoColors();
    const QRectF track(3, 5, 40, 18);
    QColor trackColor = isChecked() ? c.accent : c.border;
    if (!isEnabled())
        trackColor.setAlpha(90);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, 9, 9);
    const qreal x = isChecked() ? track.right() - 9 : track.left() + 9;
    p.setBrush(isEnabled() ? c.surface : c.surfaceMuted);
    p.setPen(QPen(c.border, 1));
    p.drawEllipse(QPointF(x, track.center().y()), 8, 8);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c.accent, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 12, 12);
    }
}

QLabel *groupLabel(const QString &text, QWidget *parent)
{
    return themedLabel(text, parent, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary);
}

VeltoAppBar *pageBar(QWidget *page, const QString &title, std::function<void()> onBack)
{
    auto *bar = new VeltoAppBar(title, page);
    if (onBack) {
        bar->addBackButton(onBack);
        auto *escape =
            new QShortcut(QKeySequence(Qt::Key_Escape), page, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        QObject::connect(escape, &QShortcut::activated, page, [onBack] { onBack(); });
    }
    return bar;
}

FailureWords profileSaveFailureWords(FailureDetailText known)
{
    const QString refused = ptext::saveFailedPrefix + QStringLiteral("%1)");
    return {.offline = refused.arg(ptext::networkError),
            .other = ptext::saveError,
            .refused = refused,
            .details = {std::move(known)}};
}

} // namespace velto
