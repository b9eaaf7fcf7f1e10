// The link code's QR code: encoding a transfer code once (aim: under 1 ms) and one
// repaint of the widget at 188 px from its cached matrix (aim: under 0.5 ms).
#include "bench_support.h"
#include "foundation/codec.h"
#include "onboarding/device_link_api_service.h"
#include "ui/widgets/qr_code_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QUuid>
#include <QWindow>
#include <benchmark/benchmark.h>

using namespace velto;

namespace {

// A transfer code of the size the service's link ids, nonces and Ed25519 keys give.
QByteArray transferCode()
{
    const LinkTransferPayload payload{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                      base64UrlNoPad(QByteArray(24, '\x5a')), base64UrlNoPad(QByteArray(32, '\x17')),
                                      base64UrlNoPad(QByteArray(64, '\x42'))};
    return payload.encode().toUtf8();
}

QrCodeStyle linkStyle()
{
    QrCodeStyle style;
    style.level = QrErrorLevel::L;
    style.marginPx = 10;
    style.ground = Qt::white;
    style.module = Qt::black;
    return style;
}

void BM_EncodeTransferCode(benchmark::State &state)
{
    const QByteArray code = transferCode();
    for (auto _ : state) {
        QrMatrix m = QrMatrix::encode(code, QrErrorLevel::L);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetLabel(QStringLiteral("%1 characters, version %2")
                       .arg(code.size())
                       .arg(QrMatrix::encode(code, QrErrorLevel::L).version())
                       .toStdString());
}
BENCHMARK(BM_EncodeTransferCode)->Unit(benchmark::kMicrosecond);

// The first painting at a size: the matrix drawn into the cache image.
void BM_PaintMatrix188(benchmark::State &state)
{
    const QrCodeView view(transferCode(), linkStyle(), 188);
    for (auto _ : state) {
        QImage image = view.render(188, 1.0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintMatrix188)->Unit(benchmark::kMicrosecond);

// One repaint of the shown widget: the cached painting drawn again.
void BM_Repaint188(benchmark::State &state)
{
    QrCodeView view(transferCode(), linkStyle(), 188);
    view.show();
    // Until the window system has exposed it, a repaint would paint nothing.
    while (!view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    view.repaint(); // fills the cache
    if (view.grab().isNull())
        state.SkipWithError("the widget does not paint");
    for (auto _ : state)
        view.repaint();
}
BENCHMARK(BM_Repaint188)->Unit(benchmark::kMicrosecond);

// The same repaint drawn into an image of the widget's size (no window system).
void BM_RepaintIntoImage188(benchmark::State &state)
{
    QrCodeView view(transferCode(), linkStyle(), 188);
    QImage target(188, 188, QImage::Format_ARGB32_Premultiplied);
    view.QWidget::render(&target);
    for (auto _ : state) {
        view.QWidget::render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RepaintIntoImage188)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return velto::bench::runBenchmarks<QApplication>(argc, argv); }
