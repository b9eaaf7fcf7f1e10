/*
 * Paints the match-phase line from a single table, lookOf, which maps each phase to a label and
 * three ARGB colours for the dot, the background and the text. setPhase hides the widget for idle,
 * updates the accessible name and asks for new geometry. sizeHint and paintEvent both look the
 * phase up again, so lookOf is the one place where a phase's appearance is defined.
 */
#include "calls/ui/connection_status_bar.h"

#include "ui/theme/velto_theme.h"

#include <QPainter>

namespace velto {

std::optional<ConnectionStatusBar::Look> ConnectionStatusBar::lookOf(MatchPhase phase)
{
    switch (phase) {
    case MatchPhase::idle:
        return std::nullopt;
    case MatchPhase::entering:
    case MatchPhase::searching:
        // Entering and searching share one look; matched reuses the same colours with a different
        // label.
        return Look{QStringLiteral("상대를 찾는 중..."), 0xFFC9A020, 0xFF352813, 0xFFF7EECC};
    case MatchPhase::waiting:
        return Look{QStringLiteral("대기 중"), 0xFF888888, 0xFF1E1E1E, 0xFFCCCCCC};
    case MatchPhase::matched:
        return Look{QStringLiteral("협상 중..."), 0xFFC9A020, 0xFF352813, 0xFFF7EECC};
    case MatchPhase::connected:
        return Look{QStringLiteral("연결됨"), 0xFF3E8C5A, 0xFF0F2A1A, 0xFFB8F5CC};
    case MatchPhase::ended:
        return Look{QStringLiteral("연결 끊김"), 0xFFC0392B, 0xFF2A0A08, 0xFFFFC7C2};
    }
    // Reached only for values outside the listed cases, which are treated like idle.
    return std::nullopt;
}

ConnectionStatusBar::ConnectionStatusBar(MatchPhase phase, bool compact, QWidget *parent)
    : QWidget(parent), m_phase(phase), m_compact(compact)
{
    setObjectName(QStringLiteral("ConnectionStatusBar"));
    setSizePolicy(compact ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPhase(phase);
}

void ConnectionStatusBar::setPhase(MatchPhase phase)
{
    m_phase = phase;
    const std::optional<Look> look = lookOf(phase);
    setVisible(look.has_value()); // idle takes no space at all
    setAccessibleName(look ? look->label : QString());
    // New geometry is requested because the label, and with it the width from sizeHint, changes
    // with the phase.
    updateGeometry();
    update();
}

QSize ConnectionStatusBar::sizeHint() const
{
    const std::optional<Look> look = lookOf(m_phase);
    if (!look)
        return {0, 0};
    QFont f = font();
    f.setPixelSize(m_compact ? 11 : 12);
    const int text = QFontMetrics(f).horizontalAdvance(look->label);
    // The width adds left padding, dot, gap, text and right padding. With 50 px of text, the full
    // form is 12+8+6+50+12 = 88 by 24 and the compact form is 12+8+4+50+4 = 78 by 18.
    return m_compact ? QSize(12 + 8 + 4 + text + 4, 2 + 16) : QSize(12 + 8 + 6 + text + 12, 4 + 16 + 4);
}

void ConnectionStatusBar::paintEvent(QPaintEvent *)
{
    const std::optional<Look> look = lookOf(m_phase);
    if (!look)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(m_compact ? 11 : 12);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    // The compact form skips the background fill and draws its text in white instead of the look's
    // text colour.
    if (!m_compact)
        p.fillRect(rect(), argb(look->background));
    const int left = 12;
    const int midY = m_compact ? 2 + 8 : height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(argb(look->dot));
    p.drawEllipse(QRectF(left, midY - 4, 8, 8));
    p.setPen(m_compact ? QColor(Qt::white) : argb(look->text));
    const int textX = left + 8 + (m_compact ? 4 : 6);
    p.drawText(QRect(textX, midY - 10, width() - textX, 20), Qt::AlignVCenter | Qt::AlignLeft, look->label);
}

} // namespace velto
