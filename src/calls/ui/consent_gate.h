#pragma once
// The consent dialog the match screens show before the user's first match of each
// kind. The consent is kept on the device; the tick box records consent, not age.
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace velto {

class PreferenceStore;
class VeltoBusyButton;

class ConsentGate : public QWidget {
    Q_OBJECT
public:
    ConsentGate(std::shared_ptr<PreferenceStore> store, bool forVideo, std::function<void()> onAccepted,
                std::function<void()> onCancel, QWidget *parent = nullptr);

    bool forVideo() const { return m_forVideo; }
    bool confirmed() const { return m_confirmed; }
    bool saving() const { return m_saving; }
    QCheckBox *confirmBox() const { return m_box; }
    VeltoBusyButton *startButton() const { return m_start; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *closeButton() const { return m_close; }
    // The failure line under the button (hidden until a save failed).
    QLabel *failureLabel() const { return m_failure; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void start();
    void refresh();

    std::shared_ptr<PreferenceStore> m_store;
    bool m_forVideo;
    std::function<void()> m_onAccepted;
    std::function<void()> m_onCancel;
    bool m_confirmed = false;
    bool m_saving = false;
    QCheckBox *m_box;
    VeltoBusyButton *m_start;
    QPushButton *m_back;
    QPushButton *m_close;
    QLabel *m_failure;
};

} // namespace velto
