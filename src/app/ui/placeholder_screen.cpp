/*
 * Builds a centred, wrapped label that names the screen class and the location, or a not-found
 * message for the router's error page. addLink stacks link buttons under the label, in the order
 * they are added.
 */
#include "app/ui/placeholder_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

PlaceholderScreen::PlaceholderScreen(QString screenClass, QString location, QWidget *parent)
    : QWidget(parent), m_screenClass(std::move(screenClass)), m_location(std::move(location))
{
    setObjectName(m_screenClass);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    // The router's error page shows a not-found message with the location instead of its class
    // name.
    if (m_screenClass == QLatin1String("RouterErrorPage"))
        m_label->setText(QStringLiteral("페이지를 찾을 수 없습니다\n%1").arg(m_location));
    else
        m_label->setText(QStringLiteral("%1\n%2").arg(m_screenClass, m_location));
    layout->addWidget(m_label);
}

QString PlaceholderScreen::text() const { return m_label->text(); }

QPushButton *PlaceholderScreen::addLink(const QString &location, std::function<void()> open)
{
    auto *button = new QPushButton(location, this);
    button->setAccessibleName(location);
    // Auto-default is off, so pressing Enter inside a dialog does not press a link.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [open = std::move(open)] { open(); });
    // The cast relies on the constructor having set a QVBoxLayout on this widget.
    static_cast<QVBoxLayout *>(layout())->addWidget(button, 0, Qt::AlignHCenter);
    m_links.append(button);
    return button;
}

} // namespace velto
