#include "admin/ui/admin_views.h"

#include "admin/admin_texts.h"
#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_theme.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace at = admin_text;

AdminBlockedView::AdminBlockedView(const QString &permission, QWidget *parent)
    : QWidget(parent), m_permission(permission)
{
    setObjectName(QStringLiteral("adminBlockedView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(at::kBlockedTitle);
    onThemeChanged(icon, [icon] {
        icon->setPixmap(veltoGlyph(VeltoGlyph::Lock, 48, veltoColors().textSecondary, icon->devicePixelRatioF()));
    });
    column->addWidget(icon);
    column->addWidget(
        themedLabel(at::kBlockedTitle, this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary, Qt::AlignCenter));
    m_body = themedLabel(at::kBlockedBodyPrefix + permission, this, VeltoTextStyles::bodyMd(),
                         &VeltoColors::textSecondary, Qt::AlignCenter);
    column->addWidget(m_body);
    column->addStretch(1);
    setAccessibleName(at::kBlockedTitle);
    setAccessibleDescription(m_body->text());
}

AdminErrorView::AdminErrorView(std::function<void()> retry, const QString &message, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("adminErrorView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    m_message = themedLabel(message, this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter);
    column->addWidget(m_message);
    m_retry = new QPushButton(at::kRetry, this);
    setButtonVariant(m_retry, "text");
    m_retry->setAccessibleName(at::kRetry);
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setAccessibleName(message);
    setFocusProxy(m_retry);
}

AdminSkeletonList::AdminSkeletonList(int count, QWidget *parent) : QWidget(parent), m_count(count)
{
    setObjectName(QStringLiteral("adminSkeletonList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const ScrollColumn scroll = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    outer->addWidget(scroll.scroll);
    SkeletonCardShape shape;
    shape.lineCount = 2;
    shape.leadingBox = false;
    shape.framed = true;
    for (int i = 0; i < count; ++i)
        scroll.column->addWidget(new SkeletonCard(shape, scroll.content));
    scroll.column->addStretch(1);
    setAccessibleName(at::kLoading);
}

} // namespace velto
