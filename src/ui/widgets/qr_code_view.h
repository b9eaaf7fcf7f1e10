#pragma once
// A QR code: the data is encoded once into a matrix of modules, and the widget
// paints that matrix crisp (whole device pixels per module where they fit, never
// smoothed) inside a quiet margin on a ground colour.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

namespace velto {

enum class QrErrorLevel { L, M, Q, H };

// The modules of one QR code.
class QrMatrix {
public:
    // `data` as 8-bit bytes at the smallest version that holds it (automatic
    // version). An ArgumentError when it is empty or no version holds it.
    static QrMatrix encode(const QByteArray &data, QrErrorLevel level);

    int size() const { return m_size; } // modules per side
    int version() const { return m_version; }
    bool isDark(int x, int y) const { return m_dark[size_t(y) * size_t(m_size) + size_t(x)]; }

private:
    int m_size = 0;
    int m_version = 0;
    std::vector<bool> m_dark;
};

struct QrCodeStyle {
    QrErrorLevel level = QrErrorLevel::M;
    int marginPx = 10;                 // quiet margin around the modules, logical pixels
    QColor ground = Qt::transparent;   // behind the modules and in the margin
    QColor module = QColor(Qt::black); // the dark modules
};

class QrCodeView : public QWidget {
    Q_OBJECT
public:
    // A square of `side` logical pixels. Data that cannot be encoded leaves the code
    // empty (the ground only) and `matrix()` null.
    QrCodeView(const QByteArray &data, QrCodeStyle style, int side, QWidget *parent = nullptr);

    const QByteArray &data() const { return m_data; }
    const QrCodeStyle &style() const { return m_style; }
    const QrMatrix *matrix() const { return m_matrix ? &*m_matrix : nullptr; }

    // The code as painted at `side` logical pixels and the given pixel ratio.
    QImage render(int side, qreal devicePixelRatio = 1.0) const;

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QByteArray m_data;
    QrCodeStyle m_style;
    int m_side;
    std::optional<QrMatrix> m_matrix;
    QPixmap m_cache; // the last painting, for its size and pixel ratio
};

} // namespace velto
