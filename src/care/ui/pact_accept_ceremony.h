#pragma once
// The acceptance of a family pact, shown while it runs: two half rings slide into
// one ring, and once the service has confirmed, a dot lights up in its centre. The
// ceremony sends nothing; it watches the acceptance it is given.
#include <QColor>
#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <QCoroTask>

class QLabel;
class QPainter;
class QPushButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace velto {

// Where the two halves stand on a square of side `side` at interlock `t` (0..1).
struct InterlockGeometry {
    QPointF leftCentre;
    QPointF rightCentre;
    qreal radius = 0;
};
InterlockGeometry interlockGeometry(qreal side, qreal interlock);
// The dot's radius at dot progress `t`: 7 on an ease-out-back curve (it swells past
// 7 before settling); 0 at and below 0.
qreal interlockDotRadius(qreal dot);
// One frame of the drawing: the two half rings, and the dot with its blurred glow.
void paintInterlock(QPainter &p, qreal side, qreal interlock, qreal dot, const QColor &ring, const QColor &dotColor,
                    const QColor &glow);

// An acceptance under way: it ends once, succeeded or failed.
class PactAcceptance : public QObject {
    Q_OBJECT
public:
    enum class State { Running, Succeeded, Failed };
    using QObject::QObject;
    State state() const { return m_state; }
    // Later calls change nothing.
    void finish(bool succeeded);

signals:
    void ended();

private:
    State m_state = State::Running;
};

class PactAcceptCeremony : public QDialog {
    Q_OBJECT
public:
    static constexpr int kInterlockMs = 900;
    static constexpr int kDotMs = 300;
    static constexpr int kFadeMs = 250;

    PactAcceptCeremony(QWidget *anchor, PactAcceptance *acceptance, QString partnerLabel);

    bool isDone() const { return m_done; }
    bool reducedMotion() const { return m_reduced; }
    qreal interlock() const { return m_interlock; }
    qreal dot() const { return m_dot; }
    qreal textOpacity() const;
    QPushButton *confirmButton() const { return m_confirm; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *drawing() const { return m_drawing; }

    // The ceremony open over the window of `anchor`, if any.
    static PactAcceptCeremony *current(QWidget *anchor);

    void reject() override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void interlockClosed();
    void acceptanceEnded();

    QPointer<PactAcceptance> m_acceptance;
    QString m_label;
    bool m_reduced;
    bool m_done = false;
    bool m_interlockClosed = false;
    qreal m_interlock = 0;
    qreal m_dot = 0;
    QWidget *m_card;
    QWidget *m_drawing;
    QWidget *m_textBlock;
    QGraphicsOpacityEffect *m_textEffect;
    QLabel *m_title;
    QPushButton *m_confirm;
    QVariantAnimation *m_interlockAnim = nullptr;
};

// Opens the ceremony over the window of `anchor` and answers, when it closes,
// whether the acceptance went through: true after "확인", and after Escape once the
// acceptance had succeeded; false when it failed or the ceremony went otherwise.
QCoro::Task<bool> showPactAcceptCeremony(QWidget *anchor, QPointer<PactAcceptance> acceptance, QString partnerLabel);

} // namespace velto
