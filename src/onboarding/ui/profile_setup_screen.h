#pragma once
// The profile step ("/onboarding/profile"): an optional nickname, an optional ID
// by which friends find the user, and an optional photo that is shown only. A
// taken ID keeps the user here; every other failure of the change is passed over.
#include "foundation/app_container.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velto {

class BusyButton;
class NavigatorModel;
class OnboardingNotifier;

// The round photo button: the picked photo, or a person icon, with a camera badge.
class AvatarButton : public QWidget {
    Q_OBJECT
public:
    explicit AvatarButton(QWidget *parent = nullptr);
    void setPhoto(const QImage &photo);
    const QImage &photo() const { return m_photo; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QImage m_photo;
};

class ProfileSetupScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 32;
    static constexpr int kPhotoMax = 512;

    ProfileSetupScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    QLineEdit *nicknameField() const { return m_nickname; }
    QLineEdit *idField() const { return m_id; }
    QLabel *idErrorLabel() const { return m_idError; }
    AvatarButton *avatar() const { return m_avatar; }
    QPushButton *doneButton() const;
    QPushButton *skipButton() const { return m_skip; }
    bool hasInput() const { return m_hasInput; }
    bool isSubmitting() const { return m_submitting; }

    void pickAvatar();
    void proceed();

signals:
    void submissionFinished();

protected:
    void changeEvent(QEvent *e) override;

private:
    static QCoro::Task<> runPick(QPointer<ProfileSetupScreen> self, AppContainer *container);
    static QCoro::Task<> runProceed(QPointer<ProfileSetupScreen> self, QPointer<AppContainer> container);
    void onFieldChanged();
    void render();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    OnboardingNotifier &m_onboarding;
    AvatarButton *m_avatar;
    QLineEdit *m_nickname;
    QLineEdit *m_id;
    QLabel *m_idError;
    BusyButton *m_done;
    QPushButton *m_skip;
    bool m_hasInput = false;
    bool m_submitting = false;
    bool m_picking = false;
};

} // namespace velto
