#pragma once
// A goal as a card: its state label, title, the first three key results, an
// optional footnote, then the action area (signed, the co-sign question and button,
// the incentive mark, or nothing). Painted, so that lists of goals draw it in their
// delegates; `GoalChatCardLayout` says where everything goes for one width.
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;

namespace velto {

struct GoalChatCardData {
    QString title;
    QStringList keyResults;
    QString state; // a goal state's wire text
    bool incentiveEligible = false;
    std::optional<QString> footnote;
    bool canCoSign = false; // a co-sign action is offered
};

// "함께 지지중", "진행중", ...; "목표" for a draft and any unknown text.
QString goalStateLabel(const QString &wire);
// "목표 카드: <title>, 상태: <label>".
QString goalChatCardSpoken(const GoalChatCardData &card);
// The co-sign button's spoken name.
QString coSignButtonSpoken(const QString &title);

enum class GoalCardAction { None, Signed, CoSign, Incentive };
GoalCardAction goalCardAction(const GoalChatCardData &card);

// The card's height for `width`, and the co-sign button's rectangle inside a card
// drawn at `card` (empty without one).
int goalChatCardHeight(const GoalChatCardData &card, int width);
QRectF goalChatCardButton(const GoalChatCardData &card, const QRectF &cardRect);
void paintGoalChatCard(QPainter &p, const QRectF &cardRect, const GoalChatCardData &card, bool focused = false);

} // namespace velto

Q_DECLARE_METATYPE(velto::GoalChatCardData)
