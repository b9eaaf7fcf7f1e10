/*
 * Builders for small assistant widgets: a tinted text chip, an icon drawn from one glyph, and a
 * bottom sheet that lists model choices and waits for the user's pick. Colours and fonts come from
 * the work palette and the text styles, and the sheet answers the picked row as a provider id and
 * model pair.
 */
#include "ai/ui/ai_widgets.h"

#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

#include <QLabel>
#include <QPushButton>
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/wp_label.h"
#include <QPainter>
#include <QVBoxLayout>

namespace velto {

QLabel *aiChip(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *chip = new QLabel(text, parent);
    chip->setTextFormat(Qt::PlainText);
    chip->setAccessibleName(text);
    chip->setFont(VeltoTextStyles::labelSm().font());
    QColor fill = colour;
    // The fill is the text colour at 18% opacity; HexArgb keeps that alpha in the style sheet's
    // colour.
    fill.setAlphaF(0.18F);
    chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:9px;padding:2px 8px;}")
                            .arg(colour.name(), fill.name(QColor::HexArgb)));
    return chip;
}

QIcon aiGlyphIcon(const QString &glyph, const QColor &colour, int size)
{
    // Drawn at twice the size with a device pixel ratio of 2, so the icon is `size` logical pixels
    // square and stays sharp on dense screens; with size 20 the glyph is set at 16 px in a 20 by
    // 20 box.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont font = VeltoTextStyles::titleMd().font();
    font.setPixelSize(size - 4);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

QCoro::Task<std::optional<std::pair<QString, QString>>> pickAiModel(QWidget *anchor, QString title,
                                                                    QList<AiModelChoice> choices)
{
    // With no anchor no sheet is opened and the caller gets none at once.
    if (!anchor)
        co_return std::nullopt;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("aiModelSheet"));
    content->setStyleSheet(QStringLiteral("#aiModelSheet{background:%1;}").arg(wp::lowSurface().name()));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(4);
    column->addWidget(wpLabel(title, content, VeltoTextStyles::titleMd(), wp::primaryText()));
    // The rows are added after the sheet opens, and `refit` is called once they are all in.
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, title);
    for (int i = 0; i < choices.size(); ++i) {
        const AiModelChoice &choice = choices.at(i);
        auto *row = new QPushButton(content);
        row->setObjectName(QStringLiteral("aiModelRow"));
        // A computer glyph marks a model on the local host, a robot glyph a vendor's model; the
        // provider name goes on a second, indented line.
        row->setText((choice.usesHost ? QStringLiteral("💻  ") : QStringLiteral("🤖  ")) + choice.model +
                     QStringLiteral("\n      ") + choice.providerName);
        row->setAccessibleName(choice.model + QStringLiteral(", ") + choice.providerName);
        row->setProperty("providerId", choice.providerId);
        row->setProperty("model", choice.model);
        row->setMinimumHeight(52);
        row->setFocusPolicy(Qt::StrongFocus);
        row->setCursor(Qt::PointingHandCursor);
        row->setFont(VeltoTextStyles::bodyMd().font());
        row->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;text-align:left;"
                                          "padding:6px 8px;border-radius:8px;}"
                                          "QPushButton:hover,QPushButton:focus{background:%2;}")
                               .arg(wp::primaryText().name(), wp::surface().name()));
        // Each row closes the sheet with a two-entry list of its provider id and model; `choice`
        // is captured by value so every lambda keeps its own row.
        QObject::connect(row, &QPushButton::clicked, sheet, [sheet, choice] {
            sheet->finish(QStringList{choice.providerId, choice.model});
        });
        column->addWidget(row);
    }
    sheet->refit();
    const QVariant result = co_await VeltoBottomSheet::wait(sheet);
    const QStringList pair = result.toStringList();
    // A sheet closed without a pick gives an invalid result; anything but a two-entry list is
    // treated the same way.
    if (!result.isValid() || pair.size() != 2)
        co_return std::nullopt;
    co_return std::make_pair(pair.at(0), pair.at(1));
}

} // namespace velto
