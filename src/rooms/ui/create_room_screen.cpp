/*
 * Builds and submits the room-creation form. The constructor lays out every field inside a scroll
 * area and wires the entry-mode buttons to setEntryMode, which alone shows or hides the password
 * box. submit checks the fields with validate, then hands off to the runSubmit coroutine.
 * runSubmit reads the fields and calls the rooms service, then either shows a mapped error under
 * the form or notifies the rooms directory, opens the new room and offers its secrets.
 * m_submitting is the one flag these steps share: it blocks a second submission and drives the
 * button's look through refreshSubmit.
 */
#include "rooms/ui/create_room_screen.h"

#include "core/failure_text.h"
#include "foundation/task_helper.h"
#include "rooms/room_state.h"
#include "rooms/rooms_api_service.h"
#include "rooms/ui/openchat_discovery_screen.h"
#include "router/navigator_model.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/widget_support.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

namespace {
const QString kTitleHeading = QStringLiteral("방 만들기");
// Wire values of the category box, in display order; their shown labels come from categoryDisplay.
const char *const kCategoryValues[] = {"general", "tech", "game", "kpop", "parenting", "stock", "sports", "culture"};
// Each pair is the value sent to the service, then the button's label.
const std::pair<const char *, const char *> kEntryModes[] = {
    {"open", "전체 공개"}, {"password", "암호 입력"}, {"approval", "방장 승인"}, {"invite", "초대 전용"}};
const std::pair<const char *, const char *> kTiers[] = {
    {"incognito", "전체 (휘발 별명 포함)"}, {"persona", "별명 이상"}, {"gold", "검증 신원만"}};
// Caps on perceived characters typed into the title and topic fields; the title is checked again
// in UTF-16 units on submit.
constexpr int kTitleMax = 60;
constexpr int kTopicMax = 120;

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    return themedLabel(text, parent, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary);
}

QLabel *fieldError(QWidget *parent)
{
    QLabel *l = themedLabel(QString(), parent, VeltoTextStyles::bodyXs(), &VeltoColors::danger);
    l->hide();
    return l;
}

// The empty text hides the label, so passing QString() clears a field's error.
void showFieldError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}
} // namespace

QString validateRoomTitle(const QString &text)
{
    // Surrounding blanks don't count: a title of only spaces is empty, and "  abc  " is judged as
    // three characters.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("방 이름을 입력해주세요.");
    // Counted in UTF-16 units, as the service counts: 60 perceived characters outside
    // the basic plane are too long even though the field let them in.
    if (t.size() > kTitleMax)
        return QStringLiteral("60자 이하로 입력해주세요.");
    return {};
}

QString validateRoomPassword(const QString &text)
{
    // Trimmed first, so "  abc  " is three characters and fails, while "ab c" is four and passes.
    return text.trimmed().size() < 4 ? QStringLiteral("암호는 4자 이상이어야 합니다.") : QString();
}

QString createRoomErrorText(std::exception_ptr failure)
{
    const QString login = QStringLiteral("로그인이 필요합니다.");
    const QString check = QStringLiteral("입력값을 확인해 주세요.");
    // The table gives failureText the login text for an unauthorized answer and for the
    // "unauthenticated" detail, the check text for status 422 and for the "validation_error"
    // detail, and the generic retry text otherwise.
    const FailureWords words{
        .other = QStringLiteral("방을 만들지 못했습니다. 잠시 후 다시 시도해주세요."),
        .unauthorized = login,
        .statuses = {{422, check}},
        .details = {{QStringLiteral("unauthenticated"), login}, {QStringLiteral("validation_error"), check}},
    };
    return failureText(std::move(failure), words);
}

QWidget *showCreatedRoomSecrets(QWidget *anchor, const RoomResponse &room)
{
    QStringList lines;
    // An absent or empty value adds no line, so a room answered with neither opens nothing.
    if (room.inviteLink && !room.inviteLink->isEmpty())
        lines << QStringLiteral("초대 링크: ") + *room.inviteLink;
    if (room.adminCode && !room.adminCode->isEmpty())
        lines << QStringLiteral("관리자 코드: ") + *room.adminCode;
    if (lines.isEmpty() || !anchor)
        return nullptr;
    // A dialog rather than a passing notice: it stays until dismissed and its copy
    // action is reachable from the keyboard.
    auto *dialog =
        VeltoAlertDialog::openMessage(anchor, kTitleHeading, lines.join(QStringLiteral("  ·  ")),
                                      QStringLiteral("닫기"), QStringLiteral("복사"), VeltoAlertDialog::Tone::Accent);
    // The lines are captured by value, so the copy does not need the room after this returns. With
    // the dialog as context, the connection ends with the dialog. The clipboard gets one item per
    // line rather than the "·" join shown.
    QObject::connect(dialog, &VeltoAlertDialog::confirmed, dialog,
                     [lines] { QApplication::clipboard()->setText(lines.join(QLatin1Char('\n'))); });
    return dialog;
}

CreateRoomScreen::CreateRoomScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_container(c), m_nav(nav)
{
    setAccessibleName(kTitleHeading);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new VeltoAppBar(kTitleHeading, this);
    // Backing out does nothing when no screen lies beneath this one or the navigator is gone.
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    column->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *form = new QWidget(scroll);
    auto *fl = new QVBoxLayout(form);
    fl->setContentsMargins(16, 16, 16, 16);
    fl->setSpacing(8);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);
    const auto section = [fl](int space) { fl->addSpacing(space); };

    fl->addWidget(sectionLabel(QStringLiteral("방 이름 *"), form));
    m_title = new QLineEdit(form);
    m_title->setPlaceholderText(QStringLiteral("최대 60자"));
    m_title->setAccessibleName(QStringLiteral("방 이름"));
    limitGraphemes(m_title, kTitleMax);
    fl->addWidget(m_title);
    m_titleError = fieldError(form);
    fl->addWidget(m_titleError);

    section(12);
    fl->addWidget(sectionLabel(QStringLiteral("주제 (선택)"), form));
    m_topic = new QLineEdit(form);
    m_topic->setPlaceholderText(QStringLiteral("방의 주제를 간단히 설명해주세요"));
    m_topic->setAccessibleName(QStringLiteral("주제"));
    limitGraphemes(m_topic, kTopicMax);
    fl->addWidget(m_topic);

    section(12);
    fl->addWidget(sectionLabel(QStringLiteral("카테고리"), form));
    m_category = new QComboBox(form);
    m_category->setAccessibleName(QStringLiteral("카테고리"));
    // The shown text is the category's display name; the item data is the wire value that
    // runSubmit reads.
    for (const char *value : kCategoryValues)
        m_category->addItem(categoryDisplay(QString::fromLatin1(value)), QString::fromLatin1(value));
    fl->addWidget(m_category);

    section(12);
    fl->addWidget(sectionLabel(QStringLiteral("입장 방식"), form));
    // Parented to the screen, since a button group is not a widget; exclusive, so one mode is
    // checked at a time.
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    for (const auto &[value, label] : kEntryModes) {
        auto *option = new QPushButton(QString::fromUtf8(label), form);
        setButtonVariant(option, "outlined");
        option->setCheckable(true);
        option->setAccessibleName(option->text());
        option->setProperty("entryMode", QString::fromLatin1(value));
        // Only the button matching the starting m_entryMode ("open") begins checked.
        option->setChecked(m_entryMode == QLatin1String(value));
        m_modes->addButton(option);
        // Each button carries its mode twice: as the "entryMode" property that entryModeButton
        // searches, and in this lambda.
        connect(option, &QPushButton::clicked, this, [this, mode = QString::fromLatin1(value)] { setEntryMode(mode); });
        fl->addWidget(option);
    }
    m_passwordBox = new QWidget(form);
    auto *pl = new QVBoxLayout(m_passwordBox);
    pl->setContentsMargins(0, 4, 0, 0);
    pl->setSpacing(8);
    pl->addWidget(sectionLabel(QStringLiteral("입장 암호"), m_passwordBox));
    m_password = new QLineEdit(m_passwordBox);
    m_password->setPlaceholderText(QStringLiteral("4자 이상"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(QStringLiteral("입장 암호"));
    pl->addWidget(m_password);
    m_passwordError = fieldError(m_passwordBox);
    pl->addWidget(m_passwordError);
    // Starts hidden to match the starting mode; setEntryMode shows it only for "password".
    m_passwordBox->hide();
    fl->addWidget(m_passwordBox);

    section(12);
    fl->addWidget(sectionLabel(QStringLiteral("공개 범위"), form));
    m_private = new QCheckBox(QStringLiteral("비공개 방 (검색 결과에 표시 안 됨)"), form);
    m_private->setAccessibleName(m_private->text());
    fl->addWidget(m_private);

    section(12);
    fl->addWidget(sectionLabel(QStringLiteral("최소 신뢰 등급"), form));
    m_tier = new QComboBox(form);
    m_tier->setAccessibleName(QStringLiteral("최소 신뢰 등급"));
    for (const auto &[value, label] : kTiers)
        m_tier->addItem(QString::fromUtf8(label), QString::fromLatin1(value));
    fl->addWidget(m_tier);

    section(12);
    fl->addWidget(sectionLabel(QStringLiteral("성인 방"), form));
    // The service has no way to be told of an adult room, so the choice is not offered
    // as if it took effect.
    m_adult = new QCheckBox(QStringLiteral("성인 인증 필요 (만 18세 이상)"), form);
    m_adult->setAccessibleName(m_adult->text());
    m_adult->setEnabled(false);
    fl->addWidget(m_adult);
    QLabel *adultNote = themedLabel(QStringLiteral("성인 방은 아직 만들 수 없어요."), form, VeltoTextStyles::bodyXs(),
                                    &VeltoColors::textTertiary);
    // The note is also set as the box's description, so a screen reader says why it is disabled.
    m_adult->setAccessibleDescription(adultNote->text());
    fl->addWidget(adultNote);

    section(16);
    // A form-wide error for a failed request, apart from the per-field labels.
    m_error = themedLabel(QString(), form, VeltoTextStyles::bodySm(), &VeltoColors::danger, Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->hide();
    fl->addWidget(m_error);
    m_submit = new QPushButton(kTitleHeading, form);
    m_submit->setAccessibleName(kTitleHeading);
    m_submit->setMinimumHeight(52);
    setButtonVariant(m_submit, "filled");
    connect(m_submit, &QPushButton::clicked, this, &CreateRoomScreen::submit);
    fl->addWidget(m_submit);
    fl->addStretch(1);

    // Return in the title moves on to the topic; Return in the password field submits, going
    // through the same checks as the button.
    connect(m_title, &QLineEdit::returnPressed, m_topic, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &CreateRoomScreen::submit);
}

QPushButton *CreateRoomScreen::entryModeButton(const QString &mode) const
{
    // Searches the group by the "entryMode" property; null when no button carries that mode.
    for (QAbstractButton *b : m_modes->buttons())
        if (b->property("entryMode").toString() == mode)
            return static_cast<QPushButton *>(b);
    return nullptr;
}

void CreateRoomScreen::setEntryMode(const QString &mode)
{
    m_entryMode = mode;
    // An unknown mode is still stored, checks no button and hides the password box.
    if (QPushButton *b = entryModeButton(mode))
        b->setChecked(true);
    const bool password = mode == QLatin1String("password");
    m_passwordBox->setVisible(password);
    // A hidden password field must not keep an error that would reappear, stale, when the box
    // shows again.
    if (!password)
        showFieldError(m_passwordError, QString());
}

bool CreateRoomScreen::validate()
{
    // Both checks run before the results are combined, so every failing field shows its error at
    // once and passing fields lose their old errors.
    const QString titleError = validateRoomTitle(m_title->text());
    showFieldError(m_titleError, titleError);
    // The password is judged only in password mode; in any other mode its error is cleared.
    const QString passwordError =
        m_entryMode == QLatin1String("password") ? validateRoomPassword(m_password->text()) : QString();
    showFieldError(m_passwordError, passwordError);
    return titleError.isEmpty() && passwordError.isEmpty();
}

void CreateRoomScreen::refreshSubmit()
{
    // While a request runs, the button is disabled and shows an ellipsis instead of its heading.
    m_submit->setEnabled(!m_submitting);
    m_submit->setText(m_submitting ? QStringLiteral("…") : kTitleHeading);
    m_submit->setAccessibleDescription(m_submitting ? QStringLiteral("…") : QString());
}

void CreateRoomScreen::submit()
{
    // A second press during a request, or any failing field, sends nothing.
    if (m_submitting || !validate())
        return;
    detach([](QPointer<CreateRoomScreen> self) -> QCoro::Task<> { co_await self->runSubmit(); }(this));
}

QCoro::Task<> CreateRoomScreen::runSubmit()
{
    QPointer<CreateRoomScreen> self(this);
    // Set before the first await, so the button stays disabled for the whole request.
    m_submitting = true;
    m_error->hide();
    refreshSubmit();
    const bool password = m_entryMode == QLatin1String("password");
    const QString topic = m_topic->text().trimmed();
    CreateRoomValues values{.title = m_title->text().trimmed(),
                            .topic = topic,
                            .category = m_category->currentData().toString(),
                            .visibility = m_private->isChecked() ? QStringLiteral("private") : QStringLiteral("public"),
                            .entryMode = m_entryMode,
                            .password = password ? m_password->text().trimmed() : QString(),
                            .trustLevelRequired = m_tier->currentData().toString()};
    // Fallbacks for a box whose current item carries no data.
    if (values.category.isEmpty())
        values.category = QStringLiteral("general");
    if (values.trustLevelRequired.isEmpty())
        values.trustLevelRequired = QStringLiteral("incognito");
    std::exception_ptr failure;
    std::optional<RoomResponse> room;
    try {
        // The result or the exception is only recorded here. The screen may have been destroyed
        // during the await, so no member is touched until self is checked.
        room = co_await roomsApiServiceProvider(m_container)->createRoom(values);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure the form stays filled and usable: the flag is cleared, the mapped text is shown
    // and the button is restored.
    if (failure) {
        m_submitting = false;
        m_error->setText(createRoomErrorText(failure));
        m_error->show();
        refreshSubmit();
        co_return;
    }
    // Tells the rooms directory its list changed before leaving the form.
    roomsDirectoryProvider(m_container).roomsChanged();
    // The window is taken before navigating, so the dialog's anchor does not depend on this screen
    // after go().
    QWidget *anchor = window();
    // The id is percent-encoded so it stays one path segment: "a/b" becomes "a%2Fb".
    if (m_nav)
        m_nav->go(QStringLiteral("/openchat/room/") + QString::fromLatin1(QUrl::toPercentEncoding(room->roomId)));
    showCreatedRoomSecrets(anchor, *room);
}

void CreateRoomScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape goes back only when there is a screen to return to; otherwise the key takes the
    // normal path.
    if (event->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velto
