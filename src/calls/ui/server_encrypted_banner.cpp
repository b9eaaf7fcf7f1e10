#include "calls/ui/server_encrypted_banner.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velto {

namespace {

constexpr QRgb kSquare = 0xFF888888;

} // namespace

ServerEncryptedBanner::ServerEncryptedBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ServerEncryptedBanner"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Read out as one static text; it is no live region, so it is not announced on change.
    setAccessibleName(QStringLiteral("서버 암호화 채널, E2E 아님"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto *square = new QWidget(this);
    square->setObjectName(QStringLiteral("serverEncryptedSquare"));
    square->setFixedSize(8, 8);
    square->setAutoFillBackground(true);
    QPalette sp = square->palette();
    sp.setColor(QPalette::Window, argb(kSquare));
    square->setPalette(sp);
    row->addWidget(square, 0, Qt::AlignVCenter);
    m_label = new QLabel(QStringLiteral("서버 암호화 · E2E 아님"), this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAccessibleName(accessibleName());
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    onThemeChanged(this, [this] { restyle(); });
}

QColor ServerEncryptedBanner::backgroundColour() const
{
    return argb(currentVeltoTheme().isDark() ? 0xFF261C0E : 0xFFF4F4F4);
}

QColor ServerEncryptedBanner::textColour() const
{
    return argb(currentVeltoTheme().isDark() ? 0xFFB0B8CC : 0xFF4D4D4D);
}

void ServerEncryptedBanner::restyle()
{
    styleLabel(m_label, VeltoTextStyles::bodyXs(), textColour());
    update();
}

void ServerEncryptedBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), backgroundColour());
    const double line = VeltoTheme::kDividerThickness;
    p.fillRect(QRectF(0, height() - line, width(), line), veltoColors().border);
}

} // namespace velto
