/*
 * Builds the optional profile step: a round photo button, nickname and ID fields, and a Done or
 * Skip button, only one of which is shown depending on whether either field has non-blank text.
 * Edits update m_hasInput through onFieldChanged, and render derives button visibility and busy
 * state from m_hasInput and m_submitting. Done, Skip and Return in the ID field all call proceed,
 * which starts the detached runProceed coroutine: it stores the nickname with the onboarding
 * notifier, sends any nickname or ID to the profile service, and then moves to the first-contact
 * route. A separate coroutine, guarded by m_picking, picks the photo, which is only shown on the
 * button.
 */
#include "onboarding/ui/profile_setup_screen.h"

#include "core/core_providers.h"
#include "core/profile_api_service.h"
#include "core/velto_api_client.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/ui/onboarding_widgets.h"
#include "platform/image_picker.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"
#include "ui/widgets/scroll_column.h"

#include <QAction>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// Where runProceed sends the user after every outcome except a taken ID.
const QString kFirstContactRoute = QStringLiteral("/onboarding/first-contact");
// Avatar circle radius: the circle is 80 px across and is drawn from the widget's top-left corner,
// so its centre is at (40, 40).
constexpr int kRadius = 40;
// With the badge's outer edge 4 px past the circle, its centre lands at (80 + 4 - 14, 80 + 4 - 14)
// = (70, 70).
constexpr int kBadgeRadius = 14;

// The ID field's fixed "@" in front of what is typed.
QPixmap atSign(const QColor &color, const QFont &font, qreal dpr)
{
    // Drawn at device resolution: with dpr 2 the pixmap holds 32x32 pixels but reports a 16x16
    // logical size, so the glyph stays sharp.
    QPixmap out(QSize(16, 16) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("@"));
    return out;
}

} // namespace

// --- avatar -------------------------------------------------------------------------

AvatarButton::AvatarButton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("profileAvatar"));
    // The badge sits 4 px outside the circle at its lower right.
    setFixedSize(2 * kRadius + 8, 2 * kRadius + 8);
    // StrongFocus lets Tab reach the button, so keyPressEvent can fire tapped from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    markAccessibleButton(this, koEn(QStringLiteral("프로필 사진 선택"), QStringLiteral("Choose a profile photo")));
    // Repaints on a theme change because paintEvent reads its colours from veltoColors() on every
    // paint.
    onThemeChanged(this, [this] { update(); });
}

void AvatarButton::setPhoto(const QImage &photo)
{
    m_photo = photo;
    update();
}

void AvatarButton::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * kRadius, 2 * kRadius);
    QPainterPath clip;
    clip.addEllipse(circle);
    // The disc is always filled first; a photo with transparent pixels lets it show through.
    p.fillPath(clip, c.backgroundSubtle);
    if (!m_photo.isNull()) {
        p.save();
        p.setClipPath(clip);
        // Cover the circle, centred.
        const QSizeF scaled = QSizeF(m_photo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // E.g. a 400x300 photo scales to about 106.7x80 and is drawn from x = 40 - 53.3 = -13.3,
        // and the clip path trims both sides.
        p.drawImage(QRectF(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                           scaled.width(), scaled.height()),
                    m_photo);
        p.restore();
    } else {
        // The 40 px person icon is offset by half its size, 20, so that it is centred in the
        // circle.
        p.drawPixmap(QPointF(circle.center().x() - 20, circle.center().y() - 20),
                     onboardingIcon(OnboardingIcon::Person, 40, c.textTertiary, devicePixelRatioF()));
    }
    if (hasFocus()) {
        // The focus ring is inset by 1 px so the 2 px pen stays within the circle's bounds.
        p.setPen(QPen(c.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    // The badge is painted after the photo and the focus ring, so it stays on top of both.
    const QPointF badgeCentre(circle.right() + 4 - kBadgeRadius, circle.bottom() + 4 - kBadgeRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(c.textPrimary);
    p.drawEllipse(badgeCentre, kBadgeRadius, kBadgeRadius);
    // The 14 px camera icon is centred on the badge by offsetting it by half its size.
    p.drawPixmap(badgeCentre - QPointF(7, 7),
                 onboardingIcon(OnboardingIcon::Camera, 14, c.background, devicePixelRatioF()));
}

void AvatarButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Fires only when the release lands inside the widget, so dragging off before letting go
    // cancels the tap; other buttons go to the base class.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit tapped();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void AvatarButton::keyPressEvent(QKeyEvent *e)
{
    // Space, Return and keypad Enter all act as a tap; other keys go to the base class.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(e);
}

// --- screen -------------------------------------------------------------------------

ProfileSetupScreen::ProfileSetupScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_onboarding(onboardingProvider(container)),
      m_avatar(new AvatarButton), m_nickname(new QLineEdit), m_id(new QLineEdit), m_idError(new QLabel),
      m_done(new BusyButton(QStringLiteral("완료"), QStringLiteral("Done"))), m_skip(new QPushButton)
{
    setObjectName(QStringLiteral("ProfileSetupScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new OnboardingAppBar(QStringLiteral("프로필 (선택)"), QStringLiteral("Profile (optional)")));
    const ScrollColumn body = makeScrollColumn(this, QMargins(24, 24, 24, 24), 0);
    outer->addWidget(body.scroll, 1);
    QWidget *content = body.content;
    QVBoxLayout *col = body.column;

    col->addWidget(new OnboardingProgressBar(3, 4, content));
    col->addStretch(1);
    m_avatar->setParent(content);
    col->addWidget(m_avatar, 0, Qt::AlignHCenter);
    col->addSpacing(24);

    auto *nickLabel = styledLabel(content, VeltoTextStyles::bodySm(), textSecondaryColor);
    setTextPair(nickLabel, QStringLiteral("닉네임 (선택)"), QStringLiteral("Nickname (optional)"));
    col->addWidget(nickLabel);
    col->addSpacing(8);
    m_nickname->setParent(content);
    m_nickname->setObjectName(QStringLiteral("profileNickname"));
    m_nickname->setMaxLength(kMaxLength);
    // The accessible name is copied from the label's text once, at construction.
    m_nickname->setAccessibleName(nickLabel->text());
    m_nickname->setPlaceholderText(koEn(QStringLiteral("닉네임을 입력하세요"), QStringLiteral("Enter a nickname")));
    nickLabel->setBuddy(m_nickname);
    col->addWidget(m_nickname);
    col->addSpacing(8);
    auto *nickNote = styledLabel(content, VeltoTextStyles::bodySm(), textTertiaryColor);
    setTextPair(nickNote, QStringLiteral("같은 닉네임이 있어도 괜찮습니다. 신원은 암호 키입니다."),
                QStringLiteral("It's fine if others share your nickname. Your identity is your cryptographic key."));
    col->addWidget(nickNote);
    col->addSpacing(20);

    auto *idLabel = styledLabel(content, VeltoTextStyles::bodySm(), textSecondaryColor);
    setTextPair(idLabel, QStringLiteral("아이디 (선택)"), QStringLiteral("ID (optional)"));
    col->addWidget(idLabel);
    col->addSpacing(8);
    m_id->setParent(content);
    m_id->setObjectName(QStringLiteral("profileId"));
    m_id->setMaxLength(kMaxLength);
    m_id->setAccessibleName(idLabel->text());
    m_id->setPlaceholderText(
        koEn(QStringLiteral("velto_id (예: alice_01)"), QStringLiteral("velto_id (e.g. alice_01)")));
    // The hints keep predictive text and capitals out of the ID; runProceed also lowercases it
    // with toLower.
    m_id->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLowercase);
    // A leading action shows the fixed @; its icon is set in the theme handler below, so it
    // follows colour changes.
    auto *at = m_id->addAction(QIcon(), QLineEdit::LeadingPosition);
    // Disabled, so clicking the @ does nothing.
    at->setEnabled(false);
    idLabel->setBuddy(m_id);
    col->addWidget(m_id);
    m_idError->setParent(content);
    m_idError->setObjectName(QStringLiteral("profileIdError"));
    m_idError->setWordWrap(true);
    // Plain text, so the error message is never read as rich text.
    m_idError->setTextFormat(Qt::PlainText);
    col->addWidget(m_idError);
    col->addSpacing(8);
    auto *idNote = styledLabel(content, VeltoTextStyles::bodySm(), textTertiaryColor);
    setTextPair(idNote,
                QStringLiteral("아이디로 친구를 찾을 수 있습니다. 소문자, 숫자, _ - 만 사용. 나중에 설정해도 됩니다."),
                QStringLiteral("Friends can find you by your ID. Lowercase letters, numbers, and _ - only. You can set "
                               "it later."));
    col->addWidget(idNote);
    col->addStretch(2);

    m_done->setParent(content);
    m_done->setObjectName(QStringLiteral("profileDone"));
    setButtonVariant(m_done, "filled");
    col->addWidget(m_done);
    m_skip->setParent(content);
    m_skip->setObjectName(QStringLiteral("profileSkip"));
    setButtonVariant(m_skip, "text");
    m_skip->setFocusPolicy(Qt::StrongFocus);
    m_skip->setAutoDefault(false);
    setTextPair(m_skip, QStringLiteral("건너뛰기"), QStringLiteral("Skip"));
    col->addWidget(m_skip, 0, Qt::AlignHCenter);
    col->addSpacing(16);

    connect(m_avatar, &AvatarButton::tapped, this, &ProfileSetupScreen::pickAvatar);
    connect(m_nickname, &QLineEdit::textChanged, this, &ProfileSetupScreen::onFieldChanged);
    connect(m_id, &QLineEdit::textChanged, this, [this] {
        // Any change of the ID takes a shown refusal away.
        if (m_idError->isVisible()) {
            m_idError->clear();
            m_idError->hide();
        }
        onFieldChanged();
    });
    // Return in the ID field submits through the same m_submitting guard as the buttons.
    connect(m_id, &QLineEdit::returnPressed, this, &ProfileSetupScreen::proceed);
    connect(m_done, &QPushButton::clicked, this, &ProfileSetupScreen::proceed);
    connect(m_skip, &QPushButton::clicked, this, &ProfileSetupScreen::proceed);
    // The palette, the error colour, the @ icon and the Skip colour all depend on the theme, so
    // they are set in this handler rather than once.
    onThemeChanged(this, [this, at] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        styleLabel(m_idError, VeltoTextStyles::bodySm(), c.danger);
        at->setIcon(QIcon(atSign(c.textSecondary, VeltoTextStyles::bodyMd().font(), devicePixelRatioF())));
        m_skip->setFont(VeltoTextStyles::labelMd().font());
        m_skip->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
    });
    // The error starts hidden; render then sets the initial button state, which shows Skip because
    // m_hasInput starts false.
    m_idError->hide();
    render();
}

QPushButton *ProfileSetupScreen::doneButton() const { return m_done; }

void ProfileSetupScreen::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        // retranslateTextPairs covers texts set through setTextPair; placeholders were set with
        // koEn and must be redone here.
        retranslateTextPairs(this);
        m_nickname->setPlaceholderText(koEn(QStringLiteral("닉네임을 입력하세요"), QStringLiteral("Enter a nickname")));
        m_id->setPlaceholderText(
            koEn(QStringLiteral("velto_id (예: alice_01)"), QStringLiteral("velto_id (e.g. alice_01)")));
    }
    QWidget::changeEvent(e);
}

void ProfileSetupScreen::onFieldChanged()
{
    // Whitespace-only text counts as empty, matching the trimming in runProceed.
    const bool hasInput = !m_nickname->text().trimmed().isEmpty() || !m_id->text().trimmed().isEmpty();
    // render runs only when the flag flips: typing "a" and then "ab" renders once.
    if (hasInput == m_hasInput)
        return;
    m_hasInput = hasInput;
    render();
}

void ProfileSetupScreen::render()
{
    // Done and Skip are exclusive, so exactly one is visible, and both lead to proceed.
    m_done->setVisible(m_hasInput);
    m_skip->setVisible(!m_hasInput);
    // While submitting, Done shows busy and both buttons are disabled, so a click cannot start
    // proceed again.
    m_done->setBusy(m_submitting);
    m_done->setEnabled(!m_submitting);
    m_skip->setEnabled(!m_submitting);
}

void ProfileSetupScreen::pickAvatar()
{
    // Blocks a second picker while one is open; runPick clears the flag when it returns.
    if (m_picking)
        return;
    m_picking = true;
    // The coroutine takes a QPointer so that it can tell whether the screen was destroyed while
    // the picker was open.
    detach(runPick(QPointer<ProfileSetupScreen>(this), &m_c), QStringLiteral("onboarding.avatar"));
}

QCoro::Task<> ProfileSetupScreen::runPick(QPointer<ProfileSetupScreen> self, AppContainer *container)
{
    const std::shared_ptr<ImagePicker> picker = imagePickerProvider(*container);
    std::optional<QImage> picked;
    try {
        // Asks for an image of at most kPhotoMax (512) px on each side; any exception is logged
        // and treated like no pick.
        picked = co_await picker->pickImage(self, QSize(kPhotoMax, kPhotoMax));
    } catch (...) {
        qDebug().noquote() << "avatar picker error (non-critical):" << errorText(std::current_exception());
    }
    // The screen may be gone after the await; in that case nothing is touched.
    if (!self)
        co_return;
    self->m_picking = false;
    // An empty optional leaves the current photo in place.
    if (picked)
        self->m_avatar->setPhoto(*picked);
}

void ProfileSetupScreen::proceed()
{
    // Ignores repeat submissions while runProceed is in flight.
    if (m_submitting)
        return;
    // Any earlier refusal is cleared before each attempt.
    m_idError->clear();
    m_idError->hide();
    m_submitting = true;
    render();
    detach(runProceed(QPointer<ProfileSetupScreen>(this), QPointer<AppContainer>(&m_c)),
           QStringLiteral("onboarding.profile"));
}

QCoro::Task<> ProfileSetupScreen::runProceed(QPointer<ProfileSetupScreen> self, QPointer<AppContainer> container)
{
    // Field values are read before the first await, trimmed, and the ID is lowercased: "  Alice_01
    // " becomes "alice_01".
    const QString nickname = self->m_nickname->text().trimmed();
    const QString id = self->m_id->text().trimmed().toLower();
    OnboardingNotifier &onboarding = self->m_onboarding;
    // The nickname is stored locally even when the server update is skipped or fails; a blank
    // nickname becomes nullopt.
    onboarding.setNickname(nickname.isEmpty() ? std::nullopt : std::optional<QString>(nickname));

    // With both fields blank (the Skip path), no request is made.
    if (!nickname.isEmpty() || !id.isEmpty()) {
        try {
            const std::shared_ptr<ProfileApiService> profiles = profileApiServiceProvider(*container);
            // Named, not temporaries of the awaited call: the compiler mishandles the
            // lifetime of conditional temporaries inside a co_await.
            std::optional<QString> displayName;
            // Only a non-blank field is sent; the other stays nullopt.
            if (!nickname.isEmpty())
                displayName = encodeDisplayName(nickname);
            std::optional<QString> username;
            if (!id.isEmpty())
                username = id;
            co_await profiles->updateProfile(displayName, username);
        } catch (const ApiException &e) {
            if (!self)
                co_return;
            self->m_submitting = false;
            self->render();
            const QString detail = e.detail();
            // Only a 409 with the detail username_taken stops the flow: the error is shown, the
            // screen stays, and editing the ID hides the error again.
            if (e.status() == 409 && detail == QLatin1String("username_taken")) {
                self->m_idError->setText(
                    koEn(QStringLiteral("이미 사용 중인 아이디입니다. 다른 아이디를 입력해 주세요."),
                         QStringLiteral("That ID is already taken. Please enter a different one.")));
                self->m_idError->setAccessibleName(self->m_idError->text());
                self->m_idError->show();
                // submissionFinished is emitted on this path too, so listeners hear of every
                // finished attempt.
                emit self->submissionFinished();
                co_return;
            }
            // Other API errors are logged with their status, or "none", and then fall through to
            // proceed as if the update had succeeded.
            qDebug().noquote() << "profile PATCH failed (non-critical):"
                               << (e.status() ? QString::number(*e.status()) : QStringLiteral("none")) << detail;
        } catch (...) {
            // Non-API exceptions are logged and passed over in the same way.
            qDebug().noquote() << "profile PATCH error (non-critical):" << errorText(std::current_exception());
        }
    }
    // The screen may have been destroyed during the request.
    if (!self)
        co_return;
    self->m_submitting = false;
    self->render();
    self->m_onboarding.proceedFromProfile();
    self->m_nav.go(kFirstContactRoute);
    emit self->submissionFinished();
}

} // namespace velto
