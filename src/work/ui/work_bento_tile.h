#pragma once
// One tile of the work hub: an icon, a label, an optional seal, then either a
// loading bar or the figure ("—" when absent) with an optional caption. A tile with
// a tap action is one button for assistive technology and the keyboard; it shrinks
// to 0.97 while pressed, over 150 ms, unless motion is reduced.
#include "ui/widgets/velto_glyphs.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace velto {

class MotionSettings;

struct WorkBentoTileData {
    VeltoGlyph icon = VeltoGlyph::Flag;
    QString label;
    std::optional<QString> value;
    std::optional<QString> caption;
    bool hero = false;
    bool loading = false;
    std::optional<QColor> seal;
    std::optional<QString> spokenLabel;
};

class WorkBentoTile : public QWidget {
    Q_OBJECT
public:
    WorkBentoTile(WorkBentoTileData data, std::function<void()> onTap, std::shared_ptr<MotionSettings> motion,
                  QWidget *parent = nullptr);

    // New inputs; the current scale is kept.
    void setData(WorkBentoTileData data);
    void setTapAction(std::function<void()> onTap);
    const WorkBentoTileData &data() const { return m_data; }
    // What is shown as the figure ("—" when no value), empty while loading.
    QString figureText() const;
    double scale() const { return m_scale; }
    bool hasTapAction() const { return bool(m_onTap); }
    // Runs the tap action as a completed tap would.
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void scaleTo(double target);
    void describe();
    int leastHeight() const;

    WorkBentoTileData m_data;
    std::function<void()> m_onTap;
    std::shared_ptr<MotionSettings> m_motion;
    double m_scale = 1.0;
    QVariantAnimation *m_anim;
    bool m_pressed = false;
};

} // namespace velto
