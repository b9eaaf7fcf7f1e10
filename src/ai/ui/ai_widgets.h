#pragma once
// Small pieces every assistant screen builds from: its chips and strips in
// the work palette (the assistant lives in the work space and keeps its dark look).
#include <QColor>
#include <QString>
#include <QIcon>
#include <QStringList>
#include <QCoroTask>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QWidget;

namespace velto {

// A small rounded chip with `text` in `colour` on a faded fill of it; named by its text.
QLabel *aiChip(const QString &text, const QColor &colour, QWidget *parent);

// An icon made of one text glyph (an emoji or a symbol) in `colour`.
QIcon aiGlyphIcon(const QString &glyph, const QColor &colour, int size = 20);

// One row of the provider-and-model sheet.
struct AiModelChoice {
    QString providerId;
    QString providerName;
    QString model;
    bool usesHost = false;
};

// The sheet that lists every model of the given providers and answers the row the
// user picked (provider id and model), or none when it was closed.
QCoro::Task<std::optional<std::pair<QString, QString>>> pickAiModel(QWidget *anchor, QString title,
                                                                    QList<AiModelChoice> choices);

} // namespace velto
