// The to-dos' hot paths in a Release build: each block below times one piece
// against its aim.
#include "bench_support.h"

#include "todos/outline_parser.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace velto;

// --- the outline reader over pasted text
namespace {

// A pasted outline of `lines` lines in the habits the reader accepts: numbers,
// tree markers, bullets, check boxes, tabs, headings and blank lines, in Korean.
QString pastedOutline(int lines)
{
    const QString shapes[] = {
        QStringLiteral("%1. 분기 계획 정리 -> 팀 공유"),
        QStringLiteral("  ㄴ 아종에 따른 성장 기획 %1"),
        QStringLiteral("    [x] - 출시비율 줄이기 %1"),
        QStringLiteral("\t\t* 회의록 → 요약 %1"),
        QStringLiteral("## 섹션 %1"),
        QStringLiteral("  (%1) 검토 요청 보내기"),
        QStringLiteral("      ☐ 남은 일 %1"),
        QString(),
    };
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i)
        out << (shapes[i % 8].isEmpty() ? QString() : shapes[i % 8].arg(i));
    return out.join(QLatin1Char('\n'));
}

void BM_ParseOutlineTenThousandLines(benchmark::State &state)
{
    const QString text = pastedOutline(10'000);
    for (auto _ : state) {
        QList<ParsedNode> nodes = parseOutlineText(text);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetLabel("aim: under 10 ms");
}

// One line of 1 MiB (512 Ki UTF-16 units) of blanks and markers, in the shapes
// that make each step of the reader scan far: markers over and over, leading
// blanks, a run of "#" and a run of digits after "(".
void BM_ParseOutlineOneMebibyteLine(benchmark::State &state)
{
    constexpr qsizetype kUnits = 512 * 1024;
    QString line;
    switch (state.range(0)) {
    case 0:
        while (line.size() < kUnits)
            line += QStringLiteral(" - ㄴ (1) 2. ① ## [x] ☑ → ");
        line.truncate(kUnits);
        break;
    case 1:
        line = QString(kUnits - 1, QLatin1Char(' ')) + QLatin1Char('x');
        break;
    case 2:
        line = QString(kUnits - 2, QLatin1Char('#')) + QStringLiteral(" x");
        break;
    default:
        line = QLatin1Char('(') + QString(kUnits - 1, QLatin1Char('7'));
        break;
    }
    for (auto _ : state) {
        QList<ParsedNode> nodes = parseOutlineText(line);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetLabel("aim: under 20 ms");
}

} // namespace
// --- end of the outline reader

int main(int argc, char **argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv, [] {
        // The outline reader
        benchmark::RegisterBenchmark("todos/parse_outline_10000_lines", BM_ParseOutlineTenThousandLines)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("todos/parse_outline_1mib_line", BM_ParseOutlineOneMebibyteLine)
            ->DenseRange(0, 3)
            ->Unit(benchmark::kMillisecond);
        return true;
    });
}
