/*
 * Builds a horizontal bar: a stretching column holding the title and a hidden subtitle, with a
 * back button inserted before it and action buttons appended after it. The bar paints its own
 * surface fill and bottom hairline, and its theme callback restyles both labels and repaints.
 */
#include "ui/widgets/velto_app_bar.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

VeltoAppBar::VeltoAppBar(const QString &title, QWidget *parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_title(new QLabel(title, this)), m_subtitle(new QLabel(this))
{
    setObjectName(QStringLiteral("veltoAppBar"));
    setMinimumHeight(56);
    m_row->setContentsMargins(16, 8, 8, 8);
    m_row->setSpacing(4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAccessibleName(title);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // Stretch 1 lets the text column take the spare width, which pushes the action buttons to the
    // right edge.
    m_row->addLayout(texts, 1);
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        styleLabel(m_title, VeltoTextStyles::titleMd(), c.textPrimary);
        styleLabel(m_subtitle, VeltoTextStyles::bodyXs(), c.textSecondary);
        update();
    });
}

void VeltoAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

void VeltoAppBar::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QToolButton *VeltoAppBar::addBackButton(std::function<void()> onBack)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QStringLiteral("veltoAppBarBack"));
    b->setText(QStringLiteral("‹"));
    b->setToolTip(QStringLiteral("뒤로"));
    b->setAccessibleName(QStringLiteral("뒤로"));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoRaise(true);
    // The callback is copied into the lambda; the shortcut below clicks the button, so both paths
    // run onBack the same way.
    connect(b, &QToolButton::clicked, this, [onBack] { onBack(); });
    auto *shortcut =
        new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, b, &QToolButton::click);
    m_row->insertWidget(0, b);
    // The left margin drops from 16 to 4 because the back button now sits at the left edge.
    m_row->setContentsMargins(4, 8, 8, 8);
    return b;
}

QToolButton *VeltoAppBar::addAction(const QIcon &icon, const QString &tooltip, std::function<void()> onTrigger)
{
    auto *b = new QToolButton(this);
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoRaise(true);
    b->setMinimumSize(40, 40);
    connect(b, &QToolButton::clicked, this, [onTrigger] { onTrigger(); });
    m_row->addWidget(b);
    return b;
}

void VeltoAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VeltoColors &c = veltoColors();
    p.fillRect(rect(), c.surface);
    p.setPen(QPen(c.border, 0.5));
    // The line is drawn at height minus 0.5 so the 0.5-wide pen lies inside the widget's bottom
    // edge.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace velto
