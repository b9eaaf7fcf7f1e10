#pragma once
// Small pieces the family screens share.
#include "care/care_event.h"

#include <QIcon>
#include <QVariant>

class QPainter;
class QRectF;

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QLabel;
class QString;
class QWidget;

namespace velto {

// Closes the bottom sheet that holds `content` with `result`; nothing when none does.
void finishEnclosingSheet(QWidget *content, const QVariant &result);
// A section heading: the label style in the secondary text colour.
QLabel *careHeading(const QString &text, QWidget *parent);
// A checkable chip, filled with the accent colour while checked.
QAbstractButton *careChip(const QString &text, QWidget *parent);

// A sheet's title row: the title in the medium title style and a close button ("닫기").
QHBoxLayout *careSheetTitle(const QString &title, QWidget *parent, QLabel **titleLabel, QPushButton **close);
// The kind icons, outlined in `color` inside `box`: a cake, a heart, a briefcase, a star.
void paintCareKindIcon(QPainter &p, const QRectF &box, CareEventKind kind, const QColor &color);
QIcon careStarOutlineIcon(const QColor &color);
// An event's kind icon (and VIP star), label and date in a bordered box.
QWidget *careEventPreview(const CareEvent &event, QWidget *parent);

} // namespace velto
