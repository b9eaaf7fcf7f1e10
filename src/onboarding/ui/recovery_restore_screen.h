#pragma once
// Where a user types the twelve words to bring an account back ("/onboarding/
// restore"). Restoring from the phrase is not open yet: the screen checks the form
// (twelve words) and says so. It sends nothing, reads no key and keeps nothing;
// the typed phrase goes with the screen.
#include "foundation/app_container.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velto {

class NavigatorModel;
class ProgressRing;

enum class RestoreStatus { entry, verifying, invalid, restored, gated };

// The phrase's words: split at every run of white space, empty pieces dropped.
QStringList restorePhraseWords(const QString &text);

class RecoveryRestoreScreen : public QWidget {
    Q_OBJECT
public:
    RecoveryRestoreScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);
    ~RecoveryRestoreScreen() override;

    RestoreStatus status() const { return m_status; }
    QPlainTextEdit *phraseField() const { return m_field; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *backButton() const;
    QLabel *invalidNotice() const { return m_invalid; }
    QLabel *gatedNotice() const { return m_gated; }

    void submit();
    void back();

protected:
    void changeEvent(QEvent *e) override;

private:
    void setStatus(RestoreStatus status);
    void render();

    NavigatorModel &m_nav;
    RestoreStatus m_status = RestoreStatus::entry;
    QWidget *m_bar;
    QPlainTextEdit *m_field;
    QLabel *m_invalid;
    QLabel *m_gated;
    QWidget *m_restored;
    QPushButton *m_restore;
    ProgressRing *m_ring;
    QLabel *m_checking;
};

} // namespace velto
