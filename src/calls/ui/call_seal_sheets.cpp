/*
 * Builds the two caller-seal explanation sheets. Each public function assembles a content widget
 * of wrapped labels and a filled confirm button, then hands it to a VeltoBottomSheet opened over
 * the anchor. Once the sheet is open, the confirm button is wired to finish the sheet with true
 * and is given focus. When the sheet cannot be opened, null is returned to the caller and the
 * button is left unwired.
 */
#include "calls/ui/call_seal_sheets.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// Makes a word-wrapped plain-text label in the body font, resized to `px` pixels, with the colour
// set on the palette's WindowText role. A positive `lineHeight` switches the label to rich text so
// a percentage line height can apply, e.g. 1.5 becomes line-height:150%.
QLabel *text(QWidget *parent, const QString &value, double px, bool semiBold, const QColor &colour,
             double lineHeight = 0)
{
    auto *l = new QLabel(parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QFont f = VeltoTextStyles::bodyMd().font();
    f.setPixelSize(int(px));
    f.setWeight(semiBold ? QFont::DemiBold : QFont::Normal);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    if (lineHeight > 0) {
        // Plain text with the line height as rich text asks for it.
        l->setTextFormat(Qt::RichText);
        // The text is HTML-escaped before newlines become <br>, so markup characters in `value`
        // show literally and each \n still breaks the line.
        l->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                       .arg(int(lineHeight * 100))
                       .arg(value.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        // The accessible name keeps the unmarked text, because the label's own text now holds
        // HTML.
        l->setAccessibleName(value);
    } else {
        l->setText(value);
    }
    return l;
}

QPushButton *confirmButton(QWidget *parent)
{
    auto *b = veltoButton(VeltoButtonKind::Filled, QStringLiteral("확인"), parent, {48, true});
    b->setObjectName(QStringLiteral("sheetConfirm"));
    return b;
}

VeltoBottomSheet *openSheet(QWidget *anchor, QWidget *content, QPushButton *confirm, const QString &name)
{
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, name);
    // Without a sheet there is nothing to finish, so the button gets no connection.
    if (!sheet)
        return nullptr;
    // The guard makes a click after the sheet is gone do nothing instead of calling finish on a
    // destroyed object.
    QPointer<VeltoBottomSheet> guard(sheet);
    QObject::connect(confirm, &QPushButton::clicked, sheet, [guard] {
        if (guard)
            guard->finish(true);
    });
    // Focus is set after the sheet is open, so keyboard users start on the confirm button.
    confirm->setFocus();
    return sheet;
}

} // namespace

VeltoBottomSheet *showCallSealHonestLimits(QWidget *anchor)
{
    const VeltoColors &c = veltoColors();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("CallSealHonestLimits"));
    auto *column = new QVBoxLayout(content);
    // Both sheets use the same 24/8/24/24 margins and 12 px spacing between rows.
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    column->addWidget(text(content, QStringLiteral("발신자 확인이란"), 17, true, c.textPrimary));
    column->addWidget(text(content, QStringLiteral("확인하는 것"), 14, true, c.textPrimary));
    // The bullet lists pass 1.5 so their lines are spread to 150%; headings pass no line height
    // and stay plain text.
    column->addWidget(
        text(content,
             QStringLiteral("· 이 VELTO 계정이 실제로 통화를 걸었습니다\n· 해당 기기가 정규 VELTO 앱을 실행 "
                            "중입니다\n· 이 통화에서 신원 정보가 변조되지 않았습니다"),
             14, false, c.textPrimary, 1.5));
    column->addWidget(text(content, QStringLiteral("확인하지 않는 것"), 14, true, c.textPrimary));
    column->addWidget(text(content, QStringLiteral("· 통화하는 사람이 당신이 아는 그 사람인지\n· 통화 내용이 사실인지"),
                           14, false, c.textPrimary, 1.5));
    column->addWidget(text(content,
                           QStringLiteral("발신자 확인은 디지털 신원 확인입니다. 통화 내용의 진실성을 보장하지 않으며, "
                                          "확인 정보가 없어도 통화는 정상적으로 진행됩니다."),
                           13, false, c.textTertiary, 1.5));
    QPushButton *ok = confirmButton(content);
    column->addWidget(ok);
    // The sheet's name repeats the title label's text.
    return openSheet(anchor, content, ok, QStringLiteral("발신자 확인이란"));
}

VeltoBottomSheet *showCallSealAmberSheet(QWidget *anchor)
{
    const VeltoColors &c = veltoColors();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("CallSealAmberSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    column->addWidget(text(content, QStringLiteral("확인이 필요합니다"), 17, true, c.textPrimary));
    column->addWidget(
        text(content, QStringLiteral("발신자 패턴이 평소와 다릅니다. 직접 확인하세요."), 15, false, c.textPrimary));
    QPushButton *ok = confirmButton(content);
    column->addWidget(ok);
    return openSheet(anchor, content, ok, QStringLiteral("확인이 필요합니다"));
}

} // namespace velto
