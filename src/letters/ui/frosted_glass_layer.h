#pragma once
// Frosted glass over a letter's text: the text shows blurred (strength 8) and
// clears to sharp over 800 ms, easing out, once the layer is first shown; then the
// reveal callback runs, once. A letter already read, or animations disabled, is
// revealed right after the first frame. Until then assistive technology hears
// "아직 열지 않은 편지", never the text. Each frame is painted from one cached
// picture of the text, so the clearing costs a blur of that picture and no layout.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace velto {

class FrostedGlassLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 800;
    static constexpr qreal kStartSigma = 8.0;

    FrostedGlassLayer(QWidget *child, bool frosted, std::function<void()> onReveal, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool isDone() const { return m_done; }
    bool isClearing() const;
    qreal sigma() const { return m_sigma; }
    // The cached text picture blurred with `sigma` (a three-pass box blur, the
    // usual stand-in for a Gaussian); what one frame of the clearing paints.
    static QImage blurred(const QImage &source, qreal sigma);
    // One frame of the clearing at `sigma`, as painted.
    QImage frameAt(qreal sigma);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void start();
    void finish();
    const QImage &cached();

    QWidget *m_child;
    bool m_frosted;
    std::function<void()> m_onReveal;
    QVariantAnimation *m_anim;
    QImage m_cache;
    qreal m_sigma;
    bool m_started = false;
    bool m_done = false;
};

} // namespace velto
