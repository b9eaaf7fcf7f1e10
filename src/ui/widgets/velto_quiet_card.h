#pragma once
// A quiet card: surface fill, 1-pixel border, corner radius 12, padding around one
// child. With a tap callback it is one button (mouse, Enter/Space) with an ink
// highlight; without one it ignores taps and shows no ink.
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace velto {

class VeltoQuietCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;
    static constexpr int kDefaultPadding = 16;

    explicit VeltoQuietCard(QWidget *child = nullptr, std::optional<QMargins> padding = std::nullopt,
                            std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    bool isTappable() const { return bool(m_onTap); }
    // Whether the ink (hover or press highlight) is showing.
    bool isInkShown() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    void activate();

    QVBoxLayout *m_layout;
    QWidget *m_child = nullptr;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace velto
