#pragma once
// The status emblem of one conversation's end-to-end connection: two halves of a
// circle. A forming emblem may enter with its halves apart, closing with a bounce.
#include "ui/connection_emblem_state.h"

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace velto {

struct VeltoColors;
struct VeltoEmotionTokens;

class ConnectionEmblem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 800;
    static constexpr int kReducedDurationMs = 150;

    ConnectionEmblem(ConnectionEmblemState state, qreal size, bool animate = false, QWidget *parent = nullptr);

    ConnectionEmblemState state() const { return m_state; }
    // Changes colours, outline, letter, cross and label; the entrance does not repeat.
    void setState(ConnectionEmblemState state);

    bool isAnimating() const;
    int durationMs() const { return m_duration; }
    bool usesSeparation() const { return m_separates; }
    // 0 (joined) .. 1 (halves apart by 0.3 × size each); 0 once the entrance stopped.
    qreal separation() const;
    qreal opacity() const { return m_opacity; }

    static QString spokenLabel(ConnectionEmblemState state);
    static QColor fillColor(ConnectionEmblemState state, const VeltoColors &colors, const VeltoEmotionTokens &emotion);
    static QColor outlineColor(ConnectionEmblemState state, const VeltoColors &colors,
                               const VeltoEmotionTokens &emotion);
    static bool showsLetter(ConnectionEmblemState state);
    static bool showsCross(ConnectionEmblemState state);
    static bool showsGlow(ConnectionEmblemState state, qreal separation);
    static void paint(QPainter &p, qreal size, ConnectionEmblemState state, qreal separation, const VeltoColors &colors,
                      const VeltoEmotionTokens &emotion);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void finishEntrance();

    ConnectionEmblemState m_state;
    qreal m_size;
    int m_duration;
    bool m_separates;
    bool m_started = false;
    qreal m_progress = 0; // controller value 0..1
    qreal m_opacity = 0;
    QVariantAnimation *m_anim;
};

} // namespace velto
