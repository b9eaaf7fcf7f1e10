/*
 * Builds the panel that lists what the service does not know and what it does know about a match,
 * then opens it as a bottom sheet. The panel has a header with a close glyph, a scrolling column
 * of two bordered sections and a report row, and a text close button. All three controls emit
 * closeRequested, and showMatchTrustPanel turns that signal into dismissing the sheet, so the
 * panel never closes itself. The report link emits closeRequested before it runs the caller's
 * callback.
 */
#include "calls/ui/match_trust_panel.h"

#include "ui/l10n/korean_particles.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// A titled box of lines, each behind its mark.
QWidget *trustSection(const QString &title, const QStringList &items, bool known, QWidget *parent)
{
    const VeltoColors &c = veltoColors();
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("trustSection"));
    box->setAccessibleName(title);
    // The selector names the box by its object name so that only the box gets the border. The row
    // labels are QFrame subclasses too, and a bare QFrame rule would frame each of them.
    box->setStyleSheet(
        QStringLiteral("QFrame#trustSection{border:1px solid %1;border-radius:8px;}").arg(cssColor(c.border)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(themedLabel(title, box, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary));
    // Each item becomes one row: the mark on the left and the text on the right. The text takes
    // all spare width (stretch 1) and wraps, so a long item makes its row taller, not wider.
    for (const QString &item : items) {
        auto *row = new QHBoxLayout;
        auto *mark = new QLabel(box);
        const qreal dpr = box->devicePixelRatioF();
        // With known true the mark is a small dot in the secondary text colour. Otherwise it is a
        // bold green check glyph of 16 pixels.
        if (known) {
            // The dot is drawn on a pixmap sized in device pixels and tagged with the ratio, so it
            // stays 8 logical pixels yet sharp. At a ratio of 2 it is 16 by 16 device pixels.
            QPixmap dot(QSize(8, 8) * dpr);
            dot.setDevicePixelRatio(dpr);
            dot.fill(Qt::transparent);
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(c.textSecondary);
            p.drawEllipse(QRectF(0, 0, 8, 8));
            mark->setPixmap(dot);
            mark->setFixedSize(16, 16);
            mark->setAlignment(Qt::AlignCenter);
        } else {
            mark->setPixmap(veltoGlyph(VeltoGlyph::Check, 16, QColor(0x2E, 0x9E, 0x5B), dpr, GlyphWeight::Bold));
        }
        mark->setAccessibleName(QString());
        row->addWidget(mark);
        QLabel *text = themedLabel(item, box, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    return box;
}

} // namespace

MatchTrustPanel::MatchTrustPanel(std::function<void()> onReport, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MatchTrustPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 16);
    auto *header = new QHBoxLayout;
    header->addWidget(
        themedLabel(QStringLiteral("이 연결에 대해"), this, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary), 1);
    auto *closeIcon = new QToolButton(this);
    closeIcon->setObjectName(QStringLiteral("trustClose"));
    closeIcon->setText(QStringLiteral("✕"));
    closeIcon->setAccessibleName(QStringLiteral("닫기"));
    closeIcon->setAutoRaise(true);
    m_closeIcon = closeIcon;
    header->addWidget(closeIcon);
    outer->addLayout(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    outer->addWidget(line);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    // The first section passes false, so its lines get check marks; the second passes true, so its
    // lines get dots.
    column->addWidget(
        trustSection(withKoreanParticle(kProductName, KoreanParticle::Subject) + QStringLiteral(" 모르는 것"),
                     {QStringLiteral("상대방의 실제 신원"), QStringLiteral("통화 내용")}, false, content));
    column->addWidget(
        trustSection(withKoreanParticle(kProductName, KoreanParticle::Subject) + QStringLiteral(" 아는 것"),
                     {QStringLiteral("이 매칭이 발생했다는 사실"), QStringLiteral("통화 시간"),
                      QStringLiteral("접속 IP (법적 의무, 12개월 보관)")},
                     true, content));
    auto *reportRow = new QHBoxLayout;
    reportRow->setSpacing(4);
    reportRow->addWidget(themedLabel(QStringLiteral("부적절한 행동은 신고해 주세요."), content,
                                     VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    m_report = new QPushButton(QStringLiteral("신고하기"), content);
    m_report->setObjectName(QStringLiteral("trustReport"));
    m_report->setAccessibleName(QStringLiteral("신고하기"));
    // Auto-default is off so this button does not become the default button that Enter presses
    // when the panel sits inside a dialog.
    m_report->setAutoDefault(false);
    m_report->setFlat(true);
    m_report->setCursor(Qt::PointingHandCursor);
    m_report->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;}").arg(cssColor(veltoColors().accent)));
    reportRow->addWidget(m_report);
    reportRow->addStretch(1);
    column->addLayout(reportRow);
    // The trailing stretch keeps the sections at the top when the scroll area is taller than its
    // content.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    m_close = new QPushButton(QStringLiteral("닫기"), this);
    m_close->setObjectName(QStringLiteral("trustCloseText"));
    m_close->setAccessibleName(QStringLiteral("닫기"));
    m_close->setAutoDefault(false);
    m_close->setFixedHeight(44);
    setButtonVariant(m_close, "text");
    outer->addWidget(m_close);

    // Both close controls only emit closeRequested; what closing means is left to whoever listens,
    // here the sheet set up in showMatchTrustPanel.
    connect(closeIcon, &QToolButton::clicked, this, &MatchTrustPanel::closeRequested);
    connect(m_close, &QPushButton::clicked, this, &MatchTrustPanel::closeRequested);
    // The callback is moved into the lambda, which owns it for as long as the connection lives. An
    // empty callback is skipped, so the link then only closes the panel.
    connect(m_report, &QPushButton::clicked, this, [this, onReport = std::move(onReport)] {
        emit closeRequested(); // the panel goes before the report sheet comes
        if (onReport)
            onReport();
    });
}

VeltoBottomSheet *showMatchTrustPanel(QWidget *anchor, std::function<void()> onReport)
{
    // The panel is created without a parent and handed to the sheet.
    auto *panel = new MatchTrustPanel(std::move(onReport));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, panel, QStringLiteral("이 연결에 대해"));
    // When the sheet cannot be opened, null is returned and no signal is wired.
    if (!sheet)
        return nullptr;
    sheet->setExtent(0.6, 0.8, 0.5);
    // The guard lets the handler skip dismiss when the sheet is already gone. The connection also
    // uses the sheet as its context, so it ends when the sheet is destroyed.
    QPointer<VeltoBottomSheet> guard(sheet);
    QObject::connect(panel, &MatchTrustPanel::closeRequested, sheet, [guard] {
        if (guard)
            guard->dismiss();
    });
    // Keyboard focus starts on the report link.
    panel->reportLink()->setFocus();
    return sheet;
}

} // namespace velto
