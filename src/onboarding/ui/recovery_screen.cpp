/*
 * Lets the user either set an account recovery key, typed twice, or check a typed key against the
 * recovery service, with a two-segment toggle to move between the two. Every visible detail is
 * derived by render() from a few state fields (m_mode, m_obscured, m_busy, m_error, m_success), so
 * each handler changes state and then calls render(). submit() validates locally, marks the screen
 * busy and hands the key to the runSubmit coroutine. That coroutine calls the service and writes
 * the outcome back only if the screen still exists. Typing into either field clears a shown
 * result, and switching modes empties both fields.
 */
#include "onboarding/ui/recovery_screen.h"

#include "core/failure_text.h"
#include "foundation/task_helper.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/recovery_api_service.h"
#include "onboarding/ui/link_ui.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/widget_support.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// Success gives the muted neutral look; Error and Notice both map to the warning colours in
// banner().
enum class Tone { Error, Success, Notice };

// A rounded box with an outline, in the colours of its tone.
OutlinedBox *banner(Tone tone, QWidget *parent)
{
    // The colour lambda captures only the tone and looks the palette up through veltoColors() each
    // time it is called, so the box keeps no fixed colours of its own.
    return new OutlinedBox(
        10,
        [tone] {
            const VeltoColors &c = veltoColors();
            const bool warning = tone != Tone::Success;
            return OutlinedBox::Colors{warning ? c.warningSurface : c.surfaceMuted,
                                       warning ? c.warningBorder : c.border};
        },
        parent);
}

// The two segments of the mode toggle.
class Segment : public QPushButton {
public:
    // The segment is checkable and autoDefault is off, so it does not become a default button. The
    // style sheet removes the native frame and fill because paintEvent draws everything.
    Segment(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setAccessibleName(text);
        setAutoDefault(false);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(40);
        setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    }

protected:
    // The checked segment gets a filled, outlined rounded rectangle inset 2.5 px so the 1 px pen
    // lands on pixel centres. Focus adds a dotted ring inset 4 px. The label turns demi-bold and
    // accent-coloured when checked.
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(QPen(c.border, 1));
            p.setBrush(c.surface);
            p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 8, 8);
        }
        if (hasFocus()) {
            p.setPen(QPen(c.textPrimary, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 6, 6);
        }
        QFont f = VeltoTextStyles::labelLg().font();
        if (isChecked())
            f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(isChecked() ? c.accentText : c.textSecondary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Builds a masked key field whose placeholder and accessible name are both the label; the
// input-method hints ask for no prediction, no auto-capitals and sensitive handling. The echo mode
// set here is overwritten on each render() from m_obscured.
QLineEdit *makeKeyField(const QString &label, QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(label);
    field->setPlaceholderText(label);
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData |
                               Qt::ImhHiddenText);
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    return field;
}

} // namespace

RecoveryScreen::RecoveryScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator)
{
    setObjectName(QStringLiteral("RecoveryScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new LinkAppBar(QStringLiteral("계정 복구"), this);
    bar->setBackVisible(navigator.canPop());
    connect(bar, &LinkAppBar::backClicked, this, [this] { m_nav.pop(); });
    outer->addWidget(bar);

    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    QScrollArea *scroll = body.scroll;
    QWidget *content = body.content;
    QVBoxLayout *v = body.column;

    // The mode toggle.
    auto *toggle = banner(Tone::Success, content);
    auto *th = new QHBoxLayout(toggle);
    th->setContentsMargins(2, 2, 2, 2);
    th->setSpacing(0);
    m_setSegment = new Segment(QStringLiteral("설정"), toggle);
    m_setSegment->setObjectName(QStringLiteral("setSegment"));
    m_verifySegment = new Segment(QStringLiteral("확인"), toggle);
    m_verifySegment->setObjectName(QStringLiteral("verifySegment"));
    th->addWidget(m_setSegment, 1);
    th->addWidget(m_verifySegment, 1);
    // A checkable button flips its own checked state before clicked fires. switchMode always ends
    // in render(), which puts both segments back in line with m_mode, so clicking the already
    // active segment leaves it checked.
    connect(m_setSegment, &QPushButton::clicked, this, [this] { switchMode(Mode::Set); });
    connect(m_verifySegment, &QPushButton::clicked, this, [this] { switchMode(Mode::Verify); });
    v->addWidget(toggle);

    m_heading = plainLabel(QString(), content);
    m_heading->setObjectName(QStringLiteral("recoveryHeading"));
    m_explanation = plainLabel(QString(), content);
    v->addWidget(m_heading);
    v->addWidget(m_explanation);

    m_key = makeKeyField(QStringLiteral("복구키"), content, "recoveryKeyField");
    m_confirm = makeKeyField(QStringLiteral("복구키 확인 (재입력)"), content, "recoveryConfirmField");
    auto *keyLabel = plainLabel(QStringLiteral("복구키"), content);
    auto *confirmLabel = plainLabel(QStringLiteral("복구키 확인 (재입력)"), content);
    v->addWidget(keyLabel);
    v->addWidget(m_key);
    m_confirmBlock = new QWidget(content);
    auto *cb = new QVBoxLayout(m_confirmBlock);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(12);
    // The confirmation label is moved into m_confirmBlock so that hiding the block in verify mode
    // hides the label and the field together.
    confirmLabel->setParent(m_confirmBlock);
    cb->addWidget(confirmLabel);
    cb->addWidget(m_confirm);
    v->addWidget(m_confirmBlock);
    for (QLineEdit *field : {m_key, m_confirm}) {
        // The action starts with no icon; render() paints the eye or crossed-eye icon and sets its
        // tooltip and text.
        QAction *eye = field->addAction(QIcon(), QLineEdit::TrailingPosition);
        eye->setObjectName(QStringLiteral("eyeAction"));
        // The icon inside the field takes no focus: Alt+V shows or hides the key from the keyboard.
        eye->setShortcut(QKeySequence(Qt::ALT | Qt::Key_V));
        // WidgetShortcut limits Alt+V to the focused field, so the two actions never both fire.
        // Either one flips the single m_obscured flag, which masks or unmasks both fields at once.
        eye->setShortcutContext(Qt::WidgetShortcut);
        connect(eye, &QAction::triggered, this, &RecoveryScreen::toggleObscured);
        // textEdited comes only from user edits and clears a shown error or success; Enter in
        // either field submits.
        connect(field, &QLineEdit::textEdited, this, &RecoveryScreen::edited);
        connect(field, &QLineEdit::returnPressed, this, &RecoveryScreen::submit);
    }

    m_errorBanner = banner(Tone::Error, content);
    m_errorBanner->setObjectName(QStringLiteral("errorBanner"));
    auto *eh = new QHBoxLayout(m_errorBanner);
    eh->setContentsMargins(12, 10, 12, 10);
    eh->setSpacing(8);
    eh->addWidget(iconLabel(
                      LinkIcon::Error, 18, [] { return veltoColors().caution; }, m_errorBanner),
                  0, Qt::AlignTop);
    m_errorText = plainLabel(QString(), m_errorBanner);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    eh->addWidget(m_errorText, 1);
    v->addWidget(m_errorBanner);

    m_successBanner = banner(Tone::Success, content);
    m_successBanner->setObjectName(QStringLiteral("successBanner"));
    auto *sh = new QHBoxLayout(m_successBanner);
    sh->setContentsMargins(12, 10, 12, 10);
    sh->setSpacing(8);
    sh->addWidget(iconLabel(
                      LinkIcon::CheckCircle, 18, [] { return veltoColors().success; }, m_successBanner),
                  0, Qt::AlignTop);
    m_successText = plainLabel(QString(), m_successBanner);
    m_successText->setObjectName(QStringLiteral("successText"));
    sh->addWidget(m_successText, 1);
    v->addWidget(m_successBanner);

    m_notice = banner(Tone::Notice, content);
    m_notice->setObjectName(QStringLiteral("safekeepingNotice"));
    auto *nh = new QHBoxLayout(m_notice);
    nh->setContentsMargins(12, 12, 12, 12);
    nh->setSpacing(10);
    nh->addWidget(iconLabel(
                      LinkIcon::Shield, 20, [] { return veltoColors().caution; }, m_notice),
                  0, Qt::AlignTop);
    auto *nv = new QVBoxLayout;
    auto *noticeTitle = plainLabel(QStringLiteral("복구키를 안전하게 보관하세요"), m_notice);
    auto *noticeText = plainLabel(
        QStringLiteral(
            "복구키는 서버에 평문으로 저장되지 않고 해시 형태로만 보관됩니다. VELTO도 복구키를 알 수 없으므로, "
            "분실하면 계정을 복구할 수 없습니다. 믿을 수 있는 안전한 곳에 보관하세요."),
        m_notice);
    nv->addWidget(noticeTitle);
    nv->addWidget(noticeText);
    nh->addLayout(nv, 1);
    v->addWidget(m_notice);

    m_submit = new QPushButton(content);
    m_submit->setObjectName(QStringLiteral("recoverySubmit"));
    m_submit->setAutoDefault(false);
    setButtonVariant(m_submit, "filled");
    // The progress ring sits inside the submit button, centred by the button's own layout; while
    // busy, render() empties the button text so only the ring shows.
    m_ring = new ProgressRing(20, 2, m_submit);
    auto *ringCentre = new QHBoxLayout(m_submit);
    ringCentre->setContentsMargins(0, 0, 0, 0);
    ringCentre->addWidget(m_ring, 0, Qt::AlignCenter);
    m_ring->hide();
    connect(m_submit, &QPushButton::clicked, this, &RecoveryScreen::submit);
    v->addWidget(m_submit);
    v->addStretch(1);
    outer->addWidget(scroll, 1);

    // Restyles every label from the current palette and then renders, since render() also paints
    // the eye icons in the theme's secondary text colour.
    onLookChanged(this, [this, bar, scroll, keyLabel, confirmLabel, noticeTitle, noticeText] {
        const VeltoColors &c = veltoColors();
        paintPageBackground(this, scroll, c.background);
        bar->setColors(c.surface, c.textPrimary);
        styleLabel(m_heading, VeltoTextStyles::titleMd(), c.textPrimary);
        styleLabel(m_explanation, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(keyLabel, VeltoTextStyles::labelMd(), c.textSecondary);
        styleLabel(confirmLabel, VeltoTextStyles::labelMd(), c.textSecondary);
        styleLabel(m_errorText, VeltoTextStyles::bodySm(), c.warningText);
        styleLabel(m_successText, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(noticeTitle, VeltoTextStyles::titleSm(), c.warningText);
        styleLabel(noticeText, VeltoTextStyles::bodySm(), c.warningText);
        render();
    });
}

void RecoveryScreen::render()
{
    const bool set = m_mode == Mode::Set;
    m_setSegment->setChecked(set);
    m_verifySegment->setChecked(!set);
    m_heading->setText(set ? QStringLiteral("복구키 설정") : QStringLiteral("복구키 확인"));
    m_explanation->setText(
        set ? QStringLiteral("계정을 보호할 복구키(구절)를 정하세요. 분실에 대비해 안전한 곳에 보관하세요.")
            : QStringLiteral("설정해 둔 복구키를 입력해 본인임을 다시 확인합니다."));
    m_confirmBlock->setVisible(set);
    m_notice->setVisible(set);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorBanner->setVisible(m_error.has_value());
    m_successText->setText(set ? QStringLiteral("복구키가 저장되었습니다.")
                               : QStringLiteral("복구키가 확인되었습니다."));
    m_successBanner->setVisible(m_success);
    const QString label = set ? QStringLiteral("복구키 저장") : QStringLiteral("확인");
    // While busy the visible text is empty, but the accessible name keeps the label so assistive
    // technology still reads the button.
    m_submit->setText(m_busy ? QString() : label);
    m_submit->setAccessibleName(label);
    // Fields and button are disabled while a request runs, so Enter in a field cannot start a
    // second one.
    m_submit->setEnabled(!m_busy);
    m_ring->setVisible(m_busy);
    const QColor iconColor = veltoColors().textSecondary;
    for (QLineEdit *field : {m_key, m_confirm}) {
        field->setEnabled(!m_busy);
        // Echo mode follows m_obscured. The icon shows what a click would do: Eye while masked,
        // EyeOff while visible, with a matching tooltip.
        field->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
        for (QAction *a : field->actions()) {
            a->setIcon(QIcon(
                paintLinkIcon(m_obscured ? LinkIcon::Eye : LinkIcon::EyeOff, 20, iconColor, devicePixelRatioF())));
            a->setToolTip(m_obscured ? QStringLiteral("표시") : QStringLiteral("숨기기"));
            // The action's text mirrors its tooltip so it has a readable name.
            a->setText(a->toolTip());
        }
    }
}

// Choosing the current mode only re-renders, which restores the segment check marks. A real change
// drops the error, the success and both typed keys.
void RecoveryScreen::switchMode(Mode mode)
{
    if (mode == m_mode) {
        render();
        return;
    }
    m_mode = mode;
    m_error.reset();
    m_success = false;
    // m_clearing stays set while the fields are emptied, so edited() ignores anything that arrives
    // during the clear.
    m_clearing = true;
    m_key->clear();
    m_confirm->clear();
    m_clearing = false;
    render();
}

void RecoveryScreen::toggleObscured()
{
    m_obscured = !m_obscured;
    render();
}

// Returns early while fields are being cleared by code, or when no banner is showing; otherwise
// the first keystroke after a result hides it.
void RecoveryScreen::edited()
{
    if (m_clearing || (!m_error && !m_success))
        return;
    m_error.reset();
    m_success = false;
    render();
}

void RecoveryScreen::showError(const QString &text)
{
    m_error = text;
    m_success = false;
    render();
}

// Rethrows to match the recovery exceptions this screen words itself. A lockout quotes its
// remaining minutes: 5 gives the 5-minute retry text. Every other exception is swallowed by catch
// (...) and falls through to the shared velto::failureText with this screen's words.
QString RecoveryScreen::failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RecoveryLockedException &e) {
        return QStringLiteral("시도 횟수를 초과했습니다. %1분 후에 다시 시도해 주세요.").arg(e.minutesRemaining());
    } catch (const RecoveryMismatchException &) {
        return QStringLiteral("복구키가 일치하지 않습니다.");
    } catch (const RecoveryNotSetException &) {
        return QStringLiteral("아직 설정된 복구키가 없습니다. 먼저 복구키를 설정해 주세요.");
    } catch (...) {
    }
    // The offline text fills the template with a network-error label, while refused is passed with
    // its %1 still open.
    const QString refused = QStringLiteral("요청에 실패했습니다 (%1). 다시 시도해 주세요.");
    const FailureWords words{.offline = refused.arg(QStringLiteral("네트워크 오류")),
                             .other = QStringLiteral("알 수 없는 오류가 발생했습니다. 다시 시도해 주세요."),
                             .refused = refused};
    return velto::failureText(error, words);
}

void RecoveryScreen::submit()
{
    if (m_busy)
        return;
    const QString key = m_key->text(); // as typed: blanks count and are part of the key
    if (m_mode == Mode::Set) {
        // Set mode requires at least 8 UTF-16 units, so a 7-character key is refused before the
        // match check, and the confirmation must match exactly. Verify mode only requires a
        // non-empty key.
        if (key.size() < 8) {
            showError(QStringLiteral("복구키는 최소 8자 이상이어야 합니다."));
            return;
        }
        if (key != m_confirm->text()) {
            showError(QStringLiteral("두 복구키가 일치하지 않습니다."));
            return;
        }
    } else if (key.isEmpty()) {
        showError(QStringLiteral("복구키를 입력해 주세요."));
        return;
    }
    // Busy is set and any old result is cleared before rendering, so the fields and button are
    // disabled before the request starts.
    m_busy = true;
    m_error.reset();
    m_success = false;
    render();
    // The coroutine gets a guarded pointer and copies of mode and key, so it never reads the
    // fields again.
    detach(runSubmit(QPointer<RecoveryScreen>(this), m_mode, key));
}

QCoro::Task<> RecoveryScreen::runSubmit(QPointer<RecoveryScreen> self, Mode mode, QString key)
{
    std::optional<QString> error;
    bool success = false;
    bool notSet = false;
    try {
        const std::shared_ptr<RecoveryApiService> recovery = recoveryApiServiceProvider(self->m_c);
        if (mode == Mode::Set) {
            co_await recovery->setRecovery(key);
            success = true;
        } else if (co_await recovery->verifyRecovery(key)) {
            success = true;
        } else {
            error = QStringLiteral("복구키가 일치하지 않습니다.");
        }
    } catch (const RecoveryNotSetException &) {
        notSet = true;
        error = failureText(std::current_exception());
    } catch (...) {
        error = failureText(std::current_exception());
    }
    // If the screen was destroyed while waiting, the result is dropped.
    if (!self)
        co_return;
    self->m_busy = false;
    // With no key on record the screen turns to Set mode. Unlike switchMode, the typed key is
    // kept, and the error banner explains why.
    if (notSet) {
        // To set mode with the typed key kept (the confirmation starts empty).
        self->m_mode = Mode::Set;
        self->m_clearing = true;
        self->m_confirm->clear();
        self->m_clearing = false;
    }
    // On success m_error is empty and m_success is true; on any failure it is the reverse.
    self->m_error = error;
    self->m_success = success;
    self->render();
}

} // namespace velto
