#include "app/ui/velto_app.h"
#include "calls/ui/call_listener.h"

#include "app/app_router.h"
#include "app/app_start.h"
#include "app/startup_memory.h"
#include "app/ui/credential_store_notice.h"
#include "app/ui/navigator_view.h"
#include "app/ui/update_banner.h"
#include "core/app_update.h"
#include "core/colorblind_mode.h"
#include "core/core_providers.h"
#include "core/error_reporter.h"
#include "foundation/ws_client.h"
#include "foundation/task_helper.h"
#include "onboarding/onboarding_providers.h"
#include "crypto/kt_gossip_service.h"
#include "platform/keychain_credential_store.h"
#include "platform/platform_providers.h"
#include "platform/settings_portal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/velto_fonts.h"
#include "ui/ui_providers.h"
#include "ui/widgets/control_access.h"
#include "ui/widgets/plain_text_labels.h"
#include "ui/widgets/widget_support.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velto {

// --- load-failure dialog ----------------------------------------------------------

QString FfiErrorDialog::titleText() { return QString::fromUtf8("암호화 모듈 로드 실패"); }

QString FfiErrorDialog::contentText()
{
    return QString::fromUtf8("VELTO 암호화 모듈(%1)을 불러오지 못했습니다.\n\n"
                             "앱을 재설치하거나, 설치 폴더에서 누락된 파일을 복원한 뒤 다시 실행해 주세요.")
        .arg(nativeCryptoFileName());
}

FfiErrorDialog::FfiErrorDialog(QWidget *parent) : QDialog(parent), m_content(contentText())
{
    setObjectName(QStringLiteral("FfiErrorDialog"));
    setWindowTitle(titleText());
    setModal(true);
    // No close button on the frame: only "확인" closes the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(titleText(), this);
    title->setObjectName(QStringLiteral("ffiErrorTitle"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto *body = new QLabel(m_content, this);
    body->setObjectName(QStringLiteral("ffiErrorContent"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QString::fromUtf8("확인"), QDialogButtonBox::AcceptRole);
    setButtonVariant(m_ok, "text");
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString FfiErrorDialog::content() const { return m_content; }

void FfiErrorDialog::closeEvent(QCloseEvent *e)
{
    e->ignore(); // only the button closes it
}

// --- root view ---------------------------------------------------------------------

VeltoApp::VeltoApp(AppContainer &container, Options options, QWidget *parent)
    : QMainWindow(parent), m_c(container), m_options(std::move(options))
{
    // Before the first screen: a control whose interface is made early keeps it.
    installControlAccess();
    setObjectName(QStringLiteral("VeltoApp"));
    setWindowTitle(QStringLiteral("VELTO"));

    // Text from other people and the service is never read as markup, in any window.
    installPlainTextLabels(QCoreApplication::instance());
    // Before anything sets the application palette: it reads the system's brightness.
    m_theme = new ThemeController(this);
    // The shared animations follow this container's motion setting from now on.
    putMotionInForce(*motionSettingsProvider(m_c), this);

    AppRouter::Options routerOptions;
    routerOptions.onboardingStep = m_options.onboardingStep;
    m_router = new AppRouter(m_c, routerOptions, this);
    m_view = new NavigatorView(m_c, m_router->model(), this);
    // Both shells, in both layouts, show the update banner above their content.
    m_view->setBannerFactory([](AppContainer &c, NavigatorModel &) { return new UpdateBanner(c); });
    // An incoming call opens the call screen from anywhere in either shell.
    m_view->setContentWrapperFactory([](QWidget *content, AppContainer &c, NavigatorModel &nav) -> QWidget * {
        return new CallListener(content, c, nav);
    });
    // The window's own notices sit above the router's screens.
    m_frame = new QWidget(this);
    auto *frame = new QVBoxLayout(m_frame);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(m_view, 1);
    setCentralWidget(m_frame);

    // Without a credential store on this computer, credentials last for this run
    // only: the user is told once, whenever the store's first use finds that out.
    if (const std::shared_ptr<FallbackCredentialStore> store = credentialStoreFallbackProvider(m_c)) {
        if (store->usingMemoryFallback())
            showCredentialStoreNotice();
        else
            connect(store.get(), &FallbackCredentialStore::memoryFallbackStarted, this,
                    &VeltoApp::showCredentialStoreNotice);
    }

    // Work forces the dark theme (animated by the controller); colour-blind accents.
    auto &space = activeSpaceProvider(m_c);
    m_theme->setActiveSpace(space.value());
    connect(&space, &ChangeNotifier::changed, this, [this, &space] { m_theme->setActiveSpace(space.value()); });
    auto &colorblind = colorblindModeProvider(m_c);
    m_theme->setColorblind(colorblind.value());
    connect(&colorblind, &ColorblindModeNotifier::changed, this, [this](bool on) { m_theme->setColorblind(on); });
    // The desktop's colour scheme, text scale and motion setting, followed while the
    // program runs; the toolkit's palette decides while the desktop says nothing.
    m_portal = settingsPortalProvider(m_c);
    connect(m_portal.get(), &SettingsPortal::changed, this, &VeltoApp::applySystemAppearance);
    applySystemAppearance();

    // Reading it starts the local-notification set-up once a session exists.
    (void)pushInitProvider(m_c);
    // Peers can write to this device only once its prekey bundles are on the service:
    // published (and topped up) for every login found at start or taken over later.
    (void)prekeyBundlePublisherProvider(m_c);
    // The one realtime connection: it opens as soon as the active space has a
    // session, follows every change of it and closes when there is none. The
    // window holds it for its whole life; nothing else keeps it open.
    m_ws = wsClientProvider(m_c);

    auto &locale = localeOverrideProvider(m_c);
    connect(&locale, &ChangeNotifier::changed, this, [this] { applyLocale(); });
    applyLocale();

    m_hasBeenActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &VeltoApp::onApplicationStateChanged);

    // Once the first screen after the splash is drawn, start-up's memory goes back.
    m_startupMemory = new StartupMemoryRelease(m_router->model(), this);
    m_router->start();
}

VeltoApp::~VeltoApp()
{
    // Nothing reads the connection any more: the provider disposes of it, which
    // closes the socket and ends its event streams.
    m_ws.reset();
    disposeWsClientProvider(m_c);
}

bool VeltoApp::startupOver() const { return m_startupMemory->released(); }

NavigatorModel &VeltoApp::router() const { return m_router->model(); }

void VeltoApp::applyLocale()
{
    const std::optional<QString> override = localeOverrideProvider(m_c).value();
    const QString language = resolveLanguage(override, deviceLocales());
    const AppLocalizations *current = AppLocalizations::current();
    if (!current || current->languageCode() != language)
        AppLocalizations::install(language);
}

void VeltoApp::showCredentialStoreNotice()
{
    if (m_credentialNotice)
        return;
    qDebug().noquote() << "[VeltoApp] no credential store: telling the user once";
    VeltoFonts::registerBundled(); // this may be before the first frame
    m_credentialNotice = new CredentialStoreNotice(m_frame);
    static_cast<QVBoxLayout *>(m_frame->layout())->insertWidget(0, m_credentialNotice);
    m_credentialNotice->show();
}

void VeltoApp::applySystemAppearance()
{
    const SystemAppearance &a = m_portal->appearance();
    m_theme->setSystemDark(a.dark.value_or(m_theme->paletteDark()));
    m_theme->setTextScale(a.textScale.value_or(1.0)); // clamped to 0.85 .. 1.5
    if (a.reduceMotion)
        motionSettingsProvider(m_c)->setDisableAnimations(*a.reduceMotion);
}

void VeltoApp::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (m_postFrameScheduled)
        return;
    m_postFrameScheduled = true;
    // Watches for the first paint in this window (any of its widgets may be the first).
    qApp->installEventFilter(this);
    // A window the display does not expose (started on another desktop) is not painted:
    // the step after the first frame waits no longer than this for it.
    QTimer::singleShot(kFirstFrameWaitMs, this, &VeltoApp::postFrame);
}

bool VeltoApp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        qApp->removeEventFilter(this);
        // The window paints into its backing store, which is flushed to the display in
        // the same call: a queued call runs once the first frame is out.
        QMetaObject::invokeMethod(this, &VeltoApp::postFrame, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void VeltoApp::postFrame()
{
    if (m_postFrameDone)
        return; // the wait for an unpainted window ran out after the paint came
    qApp->removeEventFilter(this);
    // After the first frame, which draws no text (the splash's seal enters from
    // nothing): the fonts, the checks, then the dialog if the library is missing.
    // Reading the system's font configuration and opening the font files would
    // otherwise hold that frame up.
    VeltoFonts::registerBundled();
    runKtGossip();
    runUpdateCheck();
    if (nativeCryptoLoadFailed())
        showFfiErrorDialog();
    m_postFrameDone = true;
    emit postFrameFinished();
}

void VeltoApp::runKtGossip()
{
    if (!m_options.ktCheck)
        return;
    detach(
        [](std::function<QCoro::Task<>()> check, std::shared_ptr<FailureReporter> reporter) -> QCoro::Task<> {
            try {
                co_await check();
            } catch (const SplitViewSuspected &) {
                reporter->report(std::current_exception(), QString(), QStringLiteral("kt.split_view"));
            } catch (...) {
                reporter->report(std::current_exception(), QString(), QStringLiteral("kt.gossip"));
            }
        }(m_options.ktCheck, failureReporterProvider(m_c)),
        QStringLiteral("kt.gossip"));
}

void VeltoApp::runUpdateCheck() { detach(appUpdateProvider(m_c).checkNow(), QStringLiteral("app_update.check")); }

void VeltoApp::runUpdateCheckIfStale()
{
    AppUpdateNotifier &updates = appUpdateProvider(m_c);
    if (updates.isWithinRecheckWindow())
        return;
    detach(updates.checkNow(), QStringLiteral("app_update.check"));
}

void VeltoApp::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    // The activation that comes with the first show is the start, not a return to
    // the foreground: the post-frame step runs the checks for it.
    if (!m_hasBeenActive) {
        m_hasBeenActive = true;
        return;
    }
    runKtGossip();
    runUpdateCheckIfStale();
}

void VeltoApp::showFfiErrorDialog()
{
    if (m_ffiDialog)
        return;
    qDebug().noquote() << "[VeltoApp] native crypto library missing: showing the notice";
    m_ffiDialog = new FfiErrorDialog(this);
    connect(m_ffiDialog, &QDialog::finished, m_ffiDialog, &QObject::deleteLater);
    m_ffiDialog->open();
}

} // namespace velto
