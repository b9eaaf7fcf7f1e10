#include "ui/widgets/velto_paginated_footer.h"

#include "ui/widgets/progress_ring.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

QString VeltoPaginatedFooter::moreLabel(qint64 remaining)
{
    return QStringLiteral("더 보기 (") + QString::number(remaining) + QStringLiteral("개 남음)");
}

VeltoPaginatedFooter::VeltoPaginatedFooter(int total, int loaded, bool loading, std::function<void()> onLoadMore,
                                           QWidget *parent)
    : QWidget(parent)
{
    if (loaded >= total) {
        setFixedSize(0, 0);
        return;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 20);
    if (loading) {
        m_ring = new ProgressRing(20, 2, this);
        layout->addWidget(m_ring, 0, Qt::AlignHCenter);
        return;
    }
    m_button = new QPushButton(moreLabel(qint64(total) - qint64(loaded)), this);
    setButtonVariant(m_button, "text");
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QPushButton::clicked, this, [cb = std::move(onLoadMore)] {
        if (cb)
            cb();
    });
    onThemeChanged(m_button, [b = m_button] {
        // The label reads in the body size, not the text button's label size.
        const VeltoTextStyle &st = VeltoTextStyles::bodyMd();
        b->setStyleSheet(QStringLiteral("QPushButton { font-size: %1px; font-weight: %2; }")
                             .arg(std::max(1, int(std::lround(st.size * VeltoTextStyles::textScale()))))
                             .arg(st.weight));
    });
}

QSize VeltoPaginatedFooter::sizeHint() const { return isEmpty() ? QSize(0, 0) : QWidget::sizeHint(); }

} // namespace velto
