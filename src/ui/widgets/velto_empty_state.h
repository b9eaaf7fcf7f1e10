#pragma once
// An empty or error state: an illustrated icon, a title, a message and an optional action.
#include <QIcon>
#include <QWidget>

class QLabel;

namespace velto {

enum class VeltoEmptyVariant { Empty, Error };

class VeltoEmptyState : public QWidget {
    Q_OBJECT
public:
    VeltoEmptyState(const QIcon &icon, const QString &title, const QString &message, QWidget *action = nullptr,
                    QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QWidget *action() const { return m_action; }

private:
    QIcon m_icon;
    QLabel *m_iconLabel;
    QLabel *m_title;
    QLabel *m_message;
    QWidget *m_action;
};

} // namespace velto
