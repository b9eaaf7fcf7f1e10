/*
 * Covers a call with a near-opaque black layer that says the call is paused for verification and
 * offers two buttons, one running onVerify and one running onEnd. Unless animations are disabled,
 * it fades in through an opacity effect that is removed once fully shown. Focus goes to the verify
 * button through the focus proxy, and Escape clicks the end button.
 */
#include "calls/ui/presence_pause_overlay.h"

#include "calls/ui/presence_sheets.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

PresencePauseOverlay::PresencePauseOverlay(std::function<void()> onVerify, std::function<void()> onEnd, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PresencePauseOverlay"));
    setAccessibleName(presenceSheetName());
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch(1);
    // The loop builds the title and the body text with the same label setup; each tuple gives the
    // text, its style and the object name.
    for (const auto &[text, style, name] :
         {std::tuple{QStringLiteral("확인이 필요해 통화를 잠시 멈췄어요"), VeltoTextStyles::titleMd(), "pauseTitle"},
          std::tuple{QStringLiteral("기기 안 자동 확인이 성인 여부를 확인하지 못했어요. 본인인증을 완료하면 다시 "
                                    "매칭할 수 있어요."),
                     VeltoTextStyles::bodyMd(), "pauseBody"}}) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        // Plain text format keeps the strings from being read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        styleLabel(label, style, QColor(Qt::white));
        column->addWidget(label);
    }
    m_verify = new QPushButton(QStringLiteral("본인인증으로 계속"), this);
    m_verify->setObjectName(QStringLiteral("pauseVerify"));
    m_verify->setAccessibleName(m_verify->text());
    m_verify->setAutoDefault(false);
    m_verify->setMinimumHeight(48);
    setButtonVariant(m_verify, "filled");
    column->addWidget(m_verify);
    m_end = new QPushButton(QStringLiteral("통화 종료"), this);
    m_end->setObjectName(QStringLiteral("pauseEnd"));
    m_end->setAccessibleName(m_end->text());
    m_end->setAutoDefault(false);
    m_end->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;border:none;"));
    column->addWidget(m_end, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Each callback is moved into its lambda, and an empty callback is skipped, so its button then
    // does nothing.
    connect(m_verify, &QPushButton::clicked, this, [onVerify = std::move(onVerify)] {
        if (onVerify)
            onVerify();
    });
    connect(m_end, &QPushButton::clicked, this, [onEnd = std::move(onEnd)] {
        if (onEnd)
            onEnd();
    });
    // With the verify button as focus proxy, giving the overlay focus puts it on that button.
    setFocusProxy(m_verify);

    // With animations disabled no effect is installed, so the overlay paints at full strength from
    // the start.
    if (animationsDisabled())
        return; // shown at once, fully opaque
    auto *effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    // The effect starts at opacity 0, so the overlay is invisible until the first animation step.
    setShown(0.0);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutCubic);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setShown(v.toReal()); });
    // On finish the opacity is pinned to 1 in case the last animation step fell short, and then
    // the effect is dropped.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        setShown(1.0);
        setGraphicsEffect(nullptr); // nothing left to fade: paint directly again
    });
    m_fade->start();
}

// Stores the value and applies it only while an opacity effect is installed; after the fade only
// m_opacity changes.
void PresencePauseOverlay::setShown(qreal opacity)
{
    m_opacity = opacity;
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        effect->setOpacity(opacity);
}

void PresencePauseOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // An alpha of 235 out of 255 leaves the call only faintly visible through the black.
    p.fillRect(rect(), QColor(0, 0, 0, 235));
}

void PresencePauseOverlay::keyPressEvent(QKeyEvent *e)
{
    // Escape goes back from the pause: the same as ending the call.
    if (e->key() == Qt::Key_Escape) {
        // Clicking the end button reuses its connection, so Escape runs the same onEnd callback.
        // Every other key goes to the base class.
        m_end->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
