/*
 * Builds the control strip of a connected match as one row of five buttons, each forwarding its
 * click to the matching callback in Actions. The third slot is the camera switch in video mode and
 * the report flag in voice mode, so exactly one of m_switch and m_report is set. setMicOn redraws
 * the microphone icon and spoken name from the mic state; the constructor calls it last so the mic
 * button gets its first icon that way. paintEvent fills the whole row with one fixed colour behind
 * the buttons.
 */
#include "calls/ui/in_call_control_row.h"

#include "calls/ui/call_icons.h"
#include "ui/theme/velto_colors.h"
#include "ui/widgets/velto_glyphs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace velto {

namespace {

constexpr QRgb kGrey = 0xFFB0B0B0;
constexpr QRgb kRed = 0xFFD94F40;

// Makes a 44 by 44 auto-raised button with a 24 px icon. The click lambda holds its own copy of
// `action` and runs it only when it has a target, so an empty callback in Actions leaves its
// button inert instead of throwing bad_function_call.
QToolButton *iconButton(QWidget *parent, const QString &name, const QPixmap &icon, const QString &spoken,
                        const std::function<void()> &action)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(44, 44);
    b->setIconSize(QSize(24, 24));
    b->setIcon(QIcon(icon));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAccessibleName(spoken);
    QObject::connect(b, &QToolButton::clicked, parent, [action] {
        if (action)
            action();
    });
    return b;
}

// A sparkle: a four-pointed star.
QPixmap sparkle(int size, const QColor &colour, qreal dpr)
{
    // Sized in device pixels and tagged with the ratio so it paints at `size` logical pixels: at
    // size 24 and ratio 2 the pixmap is 48 by 48.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The eight points alternate between tips at distance r on the axes and inner corners w off
    // the centre on the diagonals; at size 24 that is c 12, r 10.8 and w 2.88, so the top tip sits
    // at (12, 1.2).
    const qreal c = size / 2.0, r = size * 0.45, w = size * 0.12;
    p.drawPolygon(QPolygonF{QPointF(c, c - r), QPointF(c + w, c - w), QPointF(c + r, c), QPointF(c + w, c + w),
                            QPointF(c, c + r), QPointF(c - w, c + w), QPointF(c - r, c), QPointF(c - w, c - w)});
    return pm;
}

} // namespace

InCallControlRow::InCallControlRow(InCallMode mode, bool micOn, Actions a, QWidget *parent)
    : QWidget(parent), m_micOn(micOn)
{
    setObjectName(QStringLiteral("InCallControlRow"));
    const qreal dpr = devicePixelRatioF();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    m_effects =
        iconButton(this, QStringLiteral("controlEffects"), sparkle(24, argb(kGrey), dpr), QString(), a.onEffects);
    // Built without an icon or name; the setMicOn call at the end of the constructor supplies
    // both.
    m_mic = iconButton(this, QStringLiteral("controlMic"), {}, {}, a.onToggleMic);
    QWidget *third = nullptr;
    if (mode == InCallMode::video) {
        m_switch = iconButton(this, QStringLiteral("controlSwitchCamera"),
                              callIconPixmap(CallIcon::camera, 24, argb(kGrey), dpr), QString(), a.onSwitchCamera);
        third = m_switch;
    } else {
        m_report = iconButton(this, QStringLiteral("controlReport"), veltoGlyph(VeltoGlyph::Flag, 24, argb(kRed), dpr),
                              QStringLiteral("이 사용자 신고하기"), a.onReport);
        third = m_report;
    }
    // A text button rather than an icon button, with a stylesheet keyed on its object name, so
    // keyboard focus shows as a white border.
    m_next = new QPushButton(QStringLiteral("다음 >"), this);
    m_next->setObjectName(QStringLiteral("controlNext"));
    m_next->setAccessibleName(m_next->text());
    m_next->setFixedHeight(44);
    m_next->setMinimumWidth(88);
    m_next->setStyleSheet(QStringLiteral("QPushButton#controlNext { color: white; background: #6A7490; border-radius: "
                                         "8px; padding: 0 12px; } QPushButton#controlNext:focus { border: 2px solid "
                                         "white; }"));
    connect(m_next, &QPushButton::clicked, this, [next = a.onNext] {
        if (next)
            next();
    });
    m_end = iconButton(this, QStringLiteral("controlEnd"), callIconPixmap(CallIcon::hangUp, 28, Qt::white, dpr),
                       QStringLiteral("통화 종료"), a.onEnd);
    // Enlarged from iconButton's 44 to 56 with auto-raise off so the styled background shows; the
    // 28 px radius is half of 56, which makes it a circle.
    m_end->setFixedSize(56, 56);
    m_end->setAutoRaise(false);
    m_end->setStyleSheet(QStringLiteral("QToolButton#controlEnd { background: #C0392B; border-radius: 28px; }"));
    // A stretch before each widget plus the one after the loop spreads the five widgets with equal
    // gaps, the ends included.
    for (QWidget *w : std::initializer_list<QWidget *>{m_effects, m_mic, third, m_next, m_end}) {
        row->addStretch(1);
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    // The 56 px end button plus the 12 px top and bottom margins.
    setMinimumHeight(56 + 24);
    setMicOn(micOn);
}

void InCallControlRow::setMicOn(bool on)
{
    m_micOn = on;
    // On shows the mic icon in kGrey, off shows micOff in kRed; the spoken name names the action a
    // press performs, so a live mic reads "마이크 끄기".
    m_mic->setIcon(
        QIcon(callIconPixmap(on ? CallIcon::mic : CallIcon::micOff, 24, argb(on ? kGrey : kRed), devicePixelRatioF())));
    m_mic->setAccessibleName(QStringLiteral("마이크 ") + (on ? QStringLiteral("끄기") : QStringLiteral("켜기")));
}

void InCallControlRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), argb(0xCC1A1209));
}

} // namespace velto
