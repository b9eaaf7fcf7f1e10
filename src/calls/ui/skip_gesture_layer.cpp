#include "calls/ui/skip_gesture_layer.h"

#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

SkipGestureLayer::SkipGestureLayer(QWidget *child, bool enabled, QWidget *parent)
    : QWidget(parent), m_child(child), m_enabled(enabled), m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SkipGestureLayer"));
    m_slide->setDuration(kSlideMs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    setFocusProxy(child);
}

} // namespace velto
