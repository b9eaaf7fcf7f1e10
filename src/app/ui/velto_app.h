#pragma once
// The root view: the window that holds the router for its whole life, keeps the
// frame's theme, locale and text scale, runs the background checks that need a
// live screen, and tells the user once when the native crypto library is missing.
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <optional>

class QPushButton;

namespace velto {

class AppRouter;
class ColorblindModeNotifier;
class CredentialStoreNotice;
class NavigatorModel;
class NavigatorView;
class SettingsPortal;
class StartupMemoryRelease;
class ThemeController;
class WsClient;

// The dialog that says the native crypto library could not be loaded. Only its
// button closes it: a click outside, Escape and the window's close do nothing.
class FfiErrorDialog : public QDialog {
    Q_OBJECT
public:
    static QString titleText();
    static QString contentText(); // names this platform's library file

    explicit FfiErrorDialog(QWidget *parent);
    QPushButton *okButton() const { return m_ok; }
    QString content() const;

    void reject() override {} // Escape and the close button

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    QPushButton *m_ok;
    QString m_content;
};

class VeltoApp : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        // The key-transparency consistency check; none when not wired in. Its
        // failures go to the container's failure reporter.
        std::function<QCoro::Task<>()> ktCheck;
        // The current onboarding step for the redirect (welcome when not wired in).
        std::function<int()> onboardingStep;
    };

    // How long the step after the first frame waits for a window that is not painted.
    static constexpr int kFirstFrameWaitMs = 1000;

    explicit VeltoApp(AppContainer &container, Options options = {}, QWidget *parent = nullptr);
    ~VeltoApp() override;

    AppContainer &container() const { return m_c; }
    NavigatorModel &router() const;
    NavigatorView *navigatorView() const { return m_view; }
    ThemeController &themeController() const { return *m_theme; }
    FfiErrorDialog *ffiErrorDialog() const { return m_ffiDialog; }
    // Shown once when this run keeps its credentials in memory only; null until then.
    CredentialStoreNotice *credentialStoreNotice() const { return m_credentialNotice; }
    // The realtime connection this window keeps open for the active session.
    WsClient &wsClient() const { return *m_ws; }
    bool postFrameDone() const { return m_postFrameDone; }
    // The first screen after the splash has been drawn and start-up's memory went back.
    bool startupOver() const;

    // The application came back to the foreground (or any other lifecycle change).
    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    void postFrameFinished();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void postFrame();
    void runKtGossip();
    void runUpdateCheck();
    void runUpdateCheckIfStale();
    void showFfiErrorDialog();
    void applyLocale();
    void applySystemAppearance();
    void showCredentialStoreNotice();

    AppContainer &m_c;
    Options m_options;
    AppRouter *m_router;
    NavigatorView *m_view;
    ThemeController *m_theme;
    std::shared_ptr<WsClient> m_ws;
    std::shared_ptr<SettingsPortal> m_portal;
    QPointer<FfiErrorDialog> m_ffiDialog;
    QWidget *m_frame;
    CredentialStoreNotice *m_credentialNotice = nullptr;
    bool m_postFrameScheduled = false;
    bool m_postFrameDone = false;
    StartupMemoryRelease *m_startupMemory = nullptr;
    bool m_hasBeenActive = false;
};

} // namespace velto
