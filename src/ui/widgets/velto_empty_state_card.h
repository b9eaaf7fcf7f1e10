#pragma once
// An empty or error state inside a quiet card, with an optional full-width action
// (a filled button for the empty variant, a text button for the error variant).
#include "ui/widgets/velto_empty_state.h"
#include "ui/widgets/velto_quiet_card.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace velto {

class VeltoEmptyStateCard : public VeltoQuietCard {
    Q_OBJECT
public:
    VeltoEmptyStateCard(const QIcon &icon, std::optional<QString> title, const QString &message,
                        std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = {},
                        VeltoEmptyVariant variant = VeltoEmptyVariant::Empty, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; } // null without a title
    QLabel *messageLabel() const { return m_message; }
    QPushButton *actionButton() const { return m_button; } // null unless both label and callback are given
    VeltoEmptyVariant variant() const { return m_variant; }

private:
    QIcon m_icon;
    VeltoEmptyVariant m_variant;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_button = nullptr;
};

} // namespace velto
