/*
 * Lays out the end-of-match page top to bottom: title, duration and peer lines, a report card, a
 * divider, then restart and close buttons, centred by stretches above and below.
 * formatMatchDuration turns the elapsed milliseconds into the minutes:seconds text of the duration
 * line. Each of the three buttons forwards its click to the callback passed in, and only when that
 * callback is set.
 */
#include "calls/ui/match_ended_summary.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

QString formatMatchDuration(qint64 ms)
{
    // Negative input counts as zero and division truncates to whole seconds; minutes wrap at 60,
    // so 3,725,000 ms is 3725 s, 62 minutes shown as 2, giving "2:05", and 999 ms gives "0:00".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    // Seconds are padded to two decimal digits with '0'; minutes get no padding.
    return QStringLiteral("%1:%2").arg((seconds / 60) % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

MatchEndedSummary::MatchEndedSummary(qint64 durationMs, const QString &peerLabel, std::function<void()> onReport,
                                     std::function<void()> onRestart, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MatchEndedSummary"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(themedLabel(QStringLiteral("통화가 종료되었습니다"), this, VeltoTextStyles::titleLg(),
                                  &VeltoColors::textPrimary, Qt::AlignHCenter));
    column->addWidget(themedLabel(QStringLiteral("통화 시간: ") + formatMatchDuration(durationMs), this,
                                  VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    column->addWidget(themedLabel(QStringLiteral("상대: ") + peerLabel, this, VeltoTextStyles::bodyMd(),
                                  &VeltoColors::textSecondary, Qt::AlignHCenter));

    // The report card: one button as a whole, on a light red background.
    auto *card = new QPushButton(this);
    card->setObjectName(QStringLiteral("endedReport"));
    card->setAccessibleName(QStringLiteral("이 사용자 신고하기"));
    card->setMinimumHeight(88);
    card->setStyleSheet(QStringLiteral("QPushButton#endedReport { background: #FDECEA; border-radius: 12px; }"));
    // The card's three lines sit in the button's own layout, so the whole block is one focusable,
    // clickable control.
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 12, 16, 12);
    // Each tuple gives a line's text, colour and whether it is the bold heading; only the middle
    // "신고하기" line is bold.
    for (const auto &[text, colour, bold] :
         {std::tuple{QStringLiteral("이 사용자에 대해"), QColor(0x55, 0x55, 0x55), false},
          std::tuple{QStringLiteral("신고하기"), QColor(0xC0, 0x39, 0x2B), true},
          std::tuple{QStringLiteral("부적절한 행동은 신고해 주세요"), QColor(0x77, 0x77, 0x77), false}}) {
        auto *l = new QLabel(text, card);
        l->setTextFormat(Qt::PlainText);
        // Lets clicks on any line fall through to the card button beneath, so pressing the text
        // still counts as a report tap.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        styleLabel(l, bold ? VeltoTextStyles::labelLg() : VeltoTextStyles::bodySm(), colour);
        // The DemiBold weight is set after styleLabel so it is applied on top of the labelLg
        // style.
        if (bold) {
            QFont f = l->font();
            f.setWeight(QFont::DemiBold);
            l->setFont(f);
        }
        cardColumn->addWidget(l);
    }
    // Kept as a plain QWidget pointer and exposed through reportCard.
    m_report = card;
    column->addWidget(card);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    // Restart has a fixed 52 px height; close, a text-variant button, keeps its own height.
    m_restart = new QPushButton(QStringLiteral("다시 시작"), this);
    m_restart->setObjectName(QStringLiteral("endedRestart"));
    setButtonVariant(m_restart, "filled");
    m_restart->setFixedHeight(52);
    m_restart->setAccessibleName(m_restart->text());
    column->addWidget(m_restart);
    m_close = new QPushButton(QStringLiteral("닫기"), this);
    m_close->setObjectName(QStringLiteral("endedClose"));
    setButtonVariant(m_close, "text");
    m_close->setAccessibleName(m_close->text());
    column->addWidget(m_close);
    column->addStretch(1);

    // Each lambda holds a copy of its callback; an empty one makes the click do nothing.
    connect(card, &QPushButton::clicked, this, [onReport] {
        if (onReport)
            onReport();
    });
    connect(m_restart, &QPushButton::clicked, this, [onRestart] {
        if (onRestart)
            onRestart();
    });
    connect(m_close, &QPushButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });
}

} // namespace velto
