#pragma once
// Covers the video match while a presence recheck has paused it: what happened,
// the way on through identity verification, and ending the call. It fades in
// unless the platform asks for fewer animations.
#include <QWidget>

#include <functional>

class QPushButton;
class QVariantAnimation;

namespace velto {

class PresencePauseOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;

    PresencePauseOverlay(std::function<void()> onVerify, std::function<void()> onEnd, QWidget *parent = nullptr);

    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *endButton() const { return m_end; }
    // 0 to 1: how far the fade-in has come.
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void setShown(qreal opacity);

    QPushButton *m_verify;
    QPushButton *m_end;
    QVariantAnimation *m_fade = nullptr;
    qreal m_opacity = 1.0;
};

} // namespace velto
