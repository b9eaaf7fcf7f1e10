#pragma once
// The control strip at the bottom of a connected match: effects, microphone, camera
// switch (video) or report (voice), "다음 >" and the red end button. Every action is
// a callback of the owning screen.
#include <QWidget>

#include <functional>

class QAbstractButton;
class QPushButton;
class QToolButton;

namespace velto {

enum class InCallMode { video, voice };

class InCallControlRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onEffects, onToggleMic, onSwitchCamera, onReport, onEnd, onNext;
    };

    InCallControlRow(InCallMode mode, bool micOn, Actions actions, QWidget *parent = nullptr);
    void setMicOn(bool on);
    bool micOn() const { return m_micOn; }

    QToolButton *effectsButton() const { return m_effects; }
    QToolButton *micButton() const { return m_mic; }
    QToolButton *switchCameraButton() const { return m_switch; } // video only, else null
    QToolButton *reportButton() const { return m_report; }       // voice only, else null
    QPushButton *nextButton() const { return m_next; }
    QToolButton *endButton() const { return m_end; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_micOn;
    QToolButton *m_effects;
    QToolButton *m_mic;
    QToolButton *m_switch = nullptr;
    QToolButton *m_report = nullptr;
    QPushButton *m_next;
    QToolButton *m_end;
};

} // namespace velto
