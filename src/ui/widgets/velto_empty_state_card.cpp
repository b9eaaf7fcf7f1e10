#include "ui/widgets/velto_empty_state_card.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

VeltoEmptyStateCard::VeltoEmptyStateCard(const QIcon &icon, std::optional<QString> title, const QString &message,
                                         std::optional<QString> actionLabel, std::function<void()> onAction,
                                         VeltoEmptyVariant variant, QWidget *parent)
    : VeltoQuietCard(nullptr, QMargins(24, 24, 24, 24), {}, parent), m_icon(icon), m_variant(variant)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_iconLabel = new QLabel(content);
    m_iconLabel->setFixedSize(48, 48);
    column->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    if (title) {
        m_title = new QLabel(*title, content);
        m_title->setAlignment(Qt::AlignCenter);
        m_title->setWordWrap(true);
        column->addWidget(m_title);
        column->addSpacing(8);
    }
    m_message = new QLabel(message, content);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    if (actionLabel && onAction) {
        column->addSpacing(16);
        m_button = new QPushButton(*actionLabel, content);
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setButtonVariant(m_button, variant == VeltoEmptyVariant::Empty ? "filled" : "text");
        connect(m_button, &QPushButton::clicked, this, [cb = std::move(onAction)] { cb(); });
        column->addWidget(m_button);
    }
    setChild(content);
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        m_iconLabel->setPixmap(tintedIconPixmap(m_icon, 48, c.textTertiary, devicePixelRatioF()));
        if (m_title)
            styleLabel(m_title, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(m_message, VeltoTextStyles::bodyLg(), c.textSecondary);
    });
}

} // namespace velto
