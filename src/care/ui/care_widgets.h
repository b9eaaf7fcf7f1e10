#pragma once
// Small pieces the family screens share.
#include "care/care_event.h"
#include "core/failure_text.h"

#include <QIcon>
#include <QVariant>

class QPainter;
class QRectF;
class QPointF;

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QLabel;
class QString;
class QWidget;

namespace velto {

class ApiException;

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
// A five-pointed star inside `box`, filled or outlined in `color`.
void paintCareStar(QPainter &p, const QRectF &box, bool filled, const QColor &color);
QIcon careStarIcon(const QColor &color, bool filled);
// How the care screens tell a failed call: `prefix`, then the service's "detail" (with
// `own` = DetailOrMessage), else the transport's own message (for the client's own
// failures, the error's text), else "네트워크 오류".
QString careFailureText(std::exception_ptr error, FailureOwnWords own, const QString &prefix);
// The service's word on a failed call: the body's "detail", else the transport's own
// message, else "네트워크 오류".
QString careServiceWord(const ApiException &e);
// A filled circle of `radius` softened by a normal blur of `sigma` (a radial
// gradient, cheap enough for every frame of an animation).
void paintCareGlow(QPainter &p, QPointF centre, qreal radius, qreal sigma, const QColor &color);
// A bordered card: the surface with a neutral border, or, when `chosen`, the soft
// accent tint with a 1.5-wide accent border.
void paintCareCard(QPainter &p, const QRectF &rect, bool chosen, bool focused);
// The same card part way between the two looks: `chosen` 0 is the neutral card, 1
// the tinted one.
void paintCareCardTinted(QPainter &p, const QRectF &rect, qreal chosen, bool focused);
// An event's kind icon (and VIP star), label and date in a bordered box.
QWidget *careEventPreview(const CareEvent &event, QWidget *parent);

} // namespace velto
