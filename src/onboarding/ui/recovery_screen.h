#pragma once
// "/profile/settings/recovery": sets the account recovery key or checks a typed key
// against the one the service holds. The key lives only in the two fields and in
// the request; nothing is stored and nothing is reported.
#include "foundation/app_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velto {

class NavigatorModel;
class ProgressRing;

class RecoveryScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Set, Verify };

    RecoveryScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    bool isBusy() const { return m_busy; }
    bool isObscured() const { return m_obscured; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isSuccess() const { return m_success; }

    QPushButton *setSegment() const { return m_setSegment; }
    QPushButton *verifySegment() const { return m_verifySegment; }
    QLineEdit *keyField() const { return m_key; }
    QLineEdit *confirmField() const { return m_confirm; }
    QPushButton *submitButton() const { return m_submit; }
    QLabel *heading() const { return m_heading; }
    QWidget *errorBanner() const { return m_errorBanner; }
    QWidget *successBanner() const { return m_successBanner; }
    QLabel *successText() const { return m_successText; }
    QWidget *safekeepingNotice() const { return m_notice; }

    void switchMode(Mode mode);
    void toggleObscured();
    void submit();

    // The text shown for a failure of a request (the screen's own messages).
    static QString failureText(std::exception_ptr error);

private:
    static QCoro::Task<> runSubmit(QPointer<RecoveryScreen> self, Mode mode, QString key);
    void render();
    void edited();
    void showError(const QString &text);

    AppContainer &m_c;
    NavigatorModel &m_nav;
    Mode m_mode = Mode::Set;
    bool m_obscured = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_success = false;
    bool m_clearing = false;

    QPushButton *m_setSegment;
    QPushButton *m_verifySegment;
    QLabel *m_heading;
    QLabel *m_explanation;
    QLineEdit *m_key;
    QLineEdit *m_confirm;
    QWidget *m_confirmBlock;
    QWidget *m_errorBanner;
    QLabel *m_errorText;
    QWidget *m_successBanner;
    QLabel *m_successText;
    QWidget *m_notice;
    QPushButton *m_submit;
    ProgressRing *m_ring;
};

} // namespace velto
