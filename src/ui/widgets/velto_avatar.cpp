/*
 * Paints a filled circle in a colour derived from a key, with the name's first grapheme in white
 * on top. The static paint routine does the drawing both for the widget and for painters supplied
 * from outside.
 */
#include "ui/widgets/velto_avatar.h"

#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_text_styles.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace velto {

VeltoAvatar::VeltoAvatar(const QString &key, const QString &name, int size, QWidget *parent)
    : QWidget(parent), m_key(key), m_name(name), m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(name);
}

QColor VeltoAvatar::colorFor(const QString &key)
{
    static const QRgb palette[8] = {0xFF4A5FC1, 0xFF2A9180, 0xFF4F6EB5, 0xFFB84C6E,
                                    0xFF5A8C6A, 0xFFB07A2A, 0xFF7A4FA0, 0xFF2E7DA8};
    quint32 h = 0;
    for (const QChar unit : key)
        h = (h * 31u + unit.unicode()) & 0x7FFFFFFFu;
    return argb(palette[h % 8]);
}

QString VeltoAvatar::initialFor(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Take a whole grapheme so that a surrogate pair or a combined letter stays intact.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    // If no boundary is found (0 or -1), a single code unit is taken instead.
    return name.left(end > 0 ? end : 1).toUpper();
}

void VeltoAvatar::paint(QPainter &p, const QRectF &rect, const QString &key, const QString &name)
{
    // save and restore leave a caller's painter state unchanged, since list delegates pass in
    // their own painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorFor(key));
    p.drawEllipse(rect);
    QFont font(VeltoTextStyles::family());
    // The initial is 42% of the circle's height, e.g. 17 px for a 40 px avatar (16.8 rounded), and
    // never below 1.
    font.setPixelSize(std::max(1, int(std::lround(rect.height() * 0.42))));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, initialFor(name));
    p.restore();
}

void VeltoAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_size, m_size), m_key, m_name);
}

} // namespace velto
