#pragma once
// The account-creation step ("/onboarding/passkey"): after the local unlock of the
// person at the computer it makes the life identity key and its recovery phrase,
// registers the account, records the consents, publishes the first prekey bundles,
// shows that the key is complete and moves on to the recovery phrase. "Passkey" is
// the route's name only: no platform passkey is involved.
#include "foundation/app_container.h"
#include "onboarding/account_creation.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>

#include <vector>

class QLabel;
class QPainter;
class QPushButton;
class QVariantAnimation;

namespace velto {

class NavigatorModel;
class OnboardingNotifier;
class ProgressRing;

// Paints one half of the seal: a square whose two outer corners are rounded by
// half its side, filled with `color` at alpha 30 and outlined 1.5 px in it.
void paintHalfSeal(QPainter &p, const QRectF &square, bool left, const QColor &color);

// The two half seals of the step, with a thin turning ring behind them while the
// key is being made.
class SealFormingWidget : public QWidget {
    Q_OBJECT
public:
    explicit SealFormingWidget(QWidget *parent = nullptr);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    int side() const { return m_side; }
    void setSide(int side);
    // 0.38 of the window's height, kept within 180..320.
    static int sideFor(int windowHeight);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_loading = false;
    int m_side = 180;
    qreal m_phase = 0;
    QVariantAnimation *m_spin;
};

// "Your key is complete": a modal overlay over the whole window that joins the two
// half seals, then closes itself 400 ms after its animation. Taps do not close it.
class EndowmentOverlay : public QWidget {
    Q_OBJECT
public:
    EndowmentOverlay(QWidget *window, bool reducedMotion);
    ~EndowmentOverlay() override;

    int durationMs() const { return m_reducedMotion ? 350 : 1200; }
    static constexpr int kHoldMs = 400;
    bool reducedMotion() const { return m_reducedMotion; }
    qreal progress() const { return m_t; }
    qreal leftOffset() const;
    qreal rightOffset() const;
    qreal shimmer() const;
    qreal captionOpacity() const;
    QLabel *caption() const { return m_caption; }

    // Shows the overlay over `window` and waits until it has closed (or went).
    static QCoro::Task<> showAndWait(QWidget *window, bool reducedMotion, QWidget *owner);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish();
    void layoutCaption();

    bool m_reducedMotion;
    qreal m_t = 0;
    QVariantAnimation *m_anim;
    QLabel *m_caption;
    std::vector<QPointer<QWidget>> m_disabled;
    bool m_closed = false;
};

class PasskeyCreateScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFfiReinitTag = kOnboardingFfiReinitTag;
    static inline const QString kConsentsTag = kOnboardingConsentsTag;
    static inline const QString kPrekeyTag = kOnboardingPrekeyTag;
    static inline const QString kRegisterTag = kOnboardingRegisterTag;

    PasskeyCreateScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    QPushButton *createButton() const { return m_create; }
    QPushButton *fallbackButton() const { return m_fallback; }
    QLabel *errorLabel() const { return m_error; }
    SealFormingWidget *seal() const { return m_seal; }
    bool isRunning() const { return m_running; }

    // The create button and the fallback link: one flow at a time.
    void unlockThenCreate();

signals:
    void flowFinished();

protected:
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    static QCoro::Task<> run(QPointer<PasskeyCreateScreen> self, QPointer<AppContainer> container);
    static QCoro::Task<> generateKeypair(QPointer<PasskeyCreateScreen> self, QPointer<AppContainer> container);
    void render();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    OnboardingNotifier &m_onboarding;
    SealFormingWidget *m_seal;
    QLabel *m_error;
    QPushButton *m_fallback;
    QPushButton *m_create;
    ProgressRing *m_ring;
    bool m_running = false;
};

} // namespace velto
