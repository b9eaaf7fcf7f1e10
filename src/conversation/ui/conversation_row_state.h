#pragma once
// What the conversation's rows remember between paints, kept by the screen for its
// life and keyed by seq: the spoilers a person uncovered, and the entrance of the
// message just sent. The delegate reads it while painting and changes it on input.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace velto {

class ConversationRowState : public QObject {
    Q_OBJECT
public:
    // The entrance of a just-sent bubble: 0.9 to 1.0 over this long.
    static constexpr int kSpringMs = 180;

    explicit ConversationRowState(QObject *parent = nullptr);
    ~ConversationRowState() override;

    bool isRevealed(qint64 seq, int spoiler) const;
    // Uncovers one spoiler of the row for the rest of the screen's life.
    void reveal(qint64 seq, int spoiler);

    // The send path's new message: its entrance plays when the row is first painted
    // (once, and not at all while motion is reduced).
    void noteSpring(std::optional<qint64> seq);
    // The scale to paint the row at; starts the entrance on its first paint in a
    // visible `view`, which is redrawn while it plays.
    double springScale(qint64 seq, QWidget *view);
    bool isSpringRunning() const;

signals:
    void rowChanged(qint64 seq);

private:
    QHash<qint64, QSet<int>> m_revealed;
    std::optional<qint64> m_pendingSpring;
    qint64 m_springSeq = -1;
    QVariantAnimation *m_spring = nullptr;
    QPointer<QWidget> m_springView;
};

// The ease-out-back curve of the entrance at progress t in [0, 1].
double springCurve(double t);

} // namespace velto
