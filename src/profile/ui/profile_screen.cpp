/*
 * Builds the profile tab: a space selector, a card with the user's name that opens an edit sheet,
 * and a list of entries leading to other pages. MyProfileState holds the account profile as an
 * AsyncValue and emits changed when a load starts, when a load ends, and after a successful patch.
 * ProfileScreen rebuilds its card and entries on that signal, and rebuilds the selector and
 * entries when the work space is switched on or the active space changes. ProfileEditSheet sends
 * its fields through MyProfileState::patch and emits saved on success, which closes its bottom
 * sheet. Longer work runs as detached coroutines that hold their owner through a QPointer and stop
 * once it is gone.
 */
#include "profile/ui/profile_screen.h"

#include "core/core_providers.h"
#include "core/profile_api_service.h"
#include "core/space_session_service.h"
#include "foundation/task_helper.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace velto {

namespace {

// A space to pick: its title and line, its accent on the border, title and dot
// while it is the active one.
class SpaceButton : public QAbstractButton {
public:
    // Not checkable: the selection is m_selected and the m_mark drawn from it, set here without
    // animation so a new button shows its state at once.
    SpaceButton(VeltoSpace space, bool selected, QWidget *parent) : QAbstractButton(parent), m_space(space)
    {
        const QString title = space == VeltoSpace::Life ? QStringLiteral("Life") : QStringLiteral("Work");
        setText(title);
        setAccessibleName(title + QStringLiteral(", ") +
                          (space == VeltoSpace::Life ? ptext::lifeButtonLine : ptext::workButtonLine));
        setCheckable(false);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(72);
        // Each animation step stores the value in m_mark and repaints, so paintEvent blends from
        // the start value to the end value over 200 ms.
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(200);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_mark = v.toReal();
            update();
        });
        setSelected(selected, false);
    }
    void setSelected(bool selected, bool animate)
    {
        m_selected = selected;
        // The "selected" property mirrors m_selected so it can be read from outside the widget
        // through Qt's property system.
        setProperty("selected", selected);
        const qreal target = selected ? 1.0 : 0.0;
        if (!animate || animationsDisabled()) {
            m_mark = target;
            update();
            return;
        }
        // The animation restarts from the current m_mark, so a change of mind midway continues
        // smoothly: at 0.4 on the way to 1, deselecting animates from 0.4 back to 0.
        m_anim->stop();
        m_anim->setStartValue(m_mark);
        m_anim->setEndValue(target);
        m_anim->start();
    }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(150, 72); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VeltoColors &c = veltoColors();
        const QColor accent = m_space == VeltoSpace::Life ? veltoEmotion().lifeAccent : veltoEmotion().workAccent;
        // m_mark runs from 0 to 1 and blends the border from c.border to the space's accent and
        // its width from 1.0 to 1.5 px; at 0.5 the border is halfway between both colours and 1.25
        // px wide.
        const QColor border = lerpColor(c.border, accent, m_mark);
        p.setPen(QPen(border, 1.0 + 0.5 * m_mark));
        p.setBrush(c.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        if (hasFocus()) {
            p.setPen(QPen(c.accent, 1.5, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 10, 10);
        }
        QFont titleFont = VeltoTextStyles::titleSm().font();
        p.setFont(titleFont);
        p.setPen(lerpColor(c.textPrimary, accent, m_mark));
        const QRect titleRect(14, 12, width() - 28, 24);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, text());
        // The dot sits 8 px after the title's measured width, fades in with m_mark as its alpha,
        // and is skipped below 0.01 so a deselected button draws none.
        if (m_mark > 0.01) {
            const int tw = QFontMetrics(titleFont).horizontalAdvance(text());
            QColor dot = accent;
            dot.setAlphaF(m_mark);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QPointF(14 + tw + 8, titleRect.center().y() + 1), 3, 3);
        }
        p.setFont(VeltoTextStyles::bodySm().font());
        p.setPen(c.textSecondary);
        p.drawText(QRect(14, 38, width() - 28, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   m_space == VeltoSpace::Life ? ptext::lifeButtonLine : ptext::workButtonLine);
    }

private:
    VeltoSpace m_space;
    bool m_selected = false;
    qreal m_mark = 0;
    QVariantAnimation *m_anim;
};

QString profileInitial(const QString &nameLine)
{
    // "  bob " gives "B"; an empty or blank name gives "A". left(1) takes one UTF-16 unit.
    const QString trimmed = nameLine.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("A") : trimmed.left(1).toUpper();
}

// The 56 px circle with the name line's initial.
class InitialCircle : public QWidget {
public:
    InitialCircle(QString initial, QWidget *parent) : QWidget(parent), m_initial(std::move(initial))
    {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(veltoColors().accentSubtle);
        p.drawEllipse(rect());
        p.setPen(veltoColors().accentText);
        p.setFont(VeltoTextStyles::titleMd().font());
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

} // namespace

// ---- profile state

MyProfileState::MyProfileState(AppContainer &c, QObject *parent) : ChangeNotifier(parent), m_c(c) { reload(); }

void MyProfileState::reload()
{
    // Showing loading and emitting before the request lets the screen show its loading card at
    // once. The raised generation makes any older load that finishes later drop its result.
    m_value = AsyncValue<AccountProfile>::loading();
    emit changed();
    detach(load(QPointer<MyProfileState>(this), ++m_generation), QStringLiteral("profile.load"));
}

QCoro::Task<> MyProfileState::load(QPointer<MyProfileState> self, quint64 generation)
{
    AsyncValue<AccountProfile> result;
    try {
        const std::shared_ptr<ProfileApiService> api = profileApiServiceProvider(self->m_c);
        result = AsyncValue<AccountProfile>::data(co_await api->getProfile());
    } catch (...) {
        result = AsyncValue<AccountProfile>::failure(std::current_exception());
    }
    // With two reloads in a row, the first load carries generation 1 while m_generation is already
    // 2, so only the second load's result is stored.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_value = std::move(result);
    emit self->changed();
}

// Unlike load, exceptions reach the caller and m_value stays as it was. On success the generation
// is raised, so a load still running cannot replace the patched profile with an older one.
QCoro::Task<AccountProfile> MyProfileState::patch(bool discoveryEnabled, std::optional<QString> displayName,
                                                  std::optional<QString> username)
{
    QPointer<MyProfileState> self(this);
    const std::shared_ptr<ProfileApiService> api = profileApiServiceProvider(m_c);
    const AccountProfile updated = co_await api->updateProfile(displayName, username, discoveryEnabled);
    if (self) {
        ++self->m_generation;
        self->m_value = AsyncValue<AccountProfile>::data(updated);
        emit self->changed();
    }
    co_return updated;
}

// ---- edit sheet

ProfileEditSheet::ProfileEditSheet(const AccountProfile &profile, MyProfileState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    // The fields start from the given profile; both text fields are capped at kMaxChars graphemes,
    // and the tab order runs nickname, username, discovery switch, save.
    setObjectName(QStringLiteral("ProfileEditSheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(20, 8, 20, 20);
    v->setSpacing(8);
    v->addWidget(themedLabel(ptext::editProfile, this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    v->addSpacing(8);
    v->addWidget(themedLabel(ptext::nicknameLabel, this, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    m_nickname = new QLineEdit(profile.decodedDisplayName().value_or(QString()), this);
    m_nickname->setPlaceholderText(ptext::nicknameHint);
    m_nickname->setAccessibleName(ptext::nicknameLabel);
    limitGraphemes(m_nickname, kMaxChars);
    v->addWidget(m_nickname);
    v->addSpacing(8);
    v->addWidget(themedLabel(ptext::usernameLabel, this, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(4);
    idRow->addWidget(themedLabel(QStringLiteral("@"), this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
    m_username = new QLineEdit(profile.username.value_or(QString()), this);
    m_username->setPlaceholderText(ptext::usernameHint);
    m_username->setAccessibleName(ptext::usernameLabel);
    m_username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
    limitGraphemes(m_username, kMaxChars);
    idRow->addWidget(m_username, 1);
    v->addLayout(idRow);
    m_error = themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::danger);
    m_error->setObjectName(QStringLiteral("usernameError"));
    m_error->hide();
    v->addWidget(m_error);
    // Any edit of the username clears the previous error, since it may have been about the old
    // value.
    connect(m_username, &QLineEdit::textEdited, this, [this] { setError(QString()); });
    v->addWidget(themedLabel(ptext::usernameNote, this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    v->addSpacing(8);
    auto *discoveryRow = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(ptext::discoveryTitle, this, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    texts->addWidget(
        themedLabel(ptext::discoverySubtitle, this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    discoveryRow->addLayout(texts, 1);
    m_discovery = new ToggleSwitch(ptext::discoveryTitle, this);
    m_discovery->setChecked(profile.discoveryEnabled);
    discoveryRow->addWidget(m_discovery, 0, Qt::AlignVCenter);
    v->addLayout(discoveryRow);
    v->addSpacing(12);
    m_save = new VeltoBusyButton(ptext::save, "filled", this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setMinimumHeight(52);
    connect(m_save, &QPushButton::clicked, this, &ProfileEditSheet::save);
    v->addWidget(m_save);
    setTabOrder(m_nickname, m_username);
    setTabOrder(m_username, m_discovery);
    setTabOrder(m_discovery, m_save);
}

// Answers empty while the label is hidden, whatever text it still holds.
QString ProfileEditSheet::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void ProfileEditSheet::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void ProfileEditSheet::save()
{
    // A busy button means a save is already running; a second one is not started.
    if (m_save->isBusy())
        return;
    detach(runSave(QPointer<ProfileEditSheet>(this)), QStringLiteral("profile.save"));
}

QString ProfileEditSheet::failureText(const std::exception_ptr &error)
{
    // Failures that did not come from the service are logged with their message; the text shown
    // adds username_taken with status 409 and ptext::usernameTaken to the words failureText
    // chooses from.
    const FailureFacts facts = readFailure(error);
    if (!facts.fromService)
        qDebug().noquote() << QStringLiteral("[ProfileEditSheet] profile patch error: %1").arg(facts.message);
    return velto::failureText(facts,
                              profileSaveFailureWords({QStringLiteral("username_taken"), ptext::usernameTaken, 409}));
}

QCoro::Task<> ProfileEditSheet::runSave(QPointer<ProfileEditSheet> self)
{
    // The username is trimmed and lower-cased before sending: " Alice " becomes "alice". An empty
    // nickname or username is sent as nullopt.
    const QString nickname = self->m_nickname->text().trimmed();
    const QString username = self->m_username->text().trimmed().toLower();
    self->m_save->setBusy(true);
    self->setError(QString());
    const std::optional<QString> displayName =
        nickname.isEmpty() ? std::nullopt : std::optional<QString>(encodeDisplayName(nickname));
    const std::optional<QString> id = username.isEmpty() ? std::nullopt : std::optional<QString>(username);
    const bool discovery = self->m_discovery->isChecked();
    // The profile state belongs to the screen; if it is already gone, StateError is thrown so the
    // sheet shows an error like any failed save.
    QPointer<MyProfileState> state = self->m_state;
    std::exception_ptr failure;
    try {
        if (!state)
            throw StateError(QStringLiteral("the profile screen is gone"));
        co_await state->patch(discovery, displayName, id);
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet may have been closed while waiting; after that none of its widgets may be touched.
    if (!self)
        co_return;
    self->m_save->setBusy(false);
    if (failure) {
        self->setError(failureText(failure));
        co_return;
    }
    // Only a successful save emits saved; the patched profile has already reached MyProfileState,
    // which rebuilds the card.
    emit self->saved();
}

// ---- screen

ProfileScreen::ProfileScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_profile(new MyProfileState(container, this))
{
    // The selector, card and entries each live in a host widget with its own layout, so each
    // builder can replace its content without disturbing the others.
    setObjectName(QStringLiteral("ProfileScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new VeltoAppBar(ptext::profileTitle, this));
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 0);
    outer->addWidget(body.scroll, 1);
    m_column = body.column;
    m_selector = new QWidget(body.content);
    new QVBoxLayout(m_selector);
    m_selector->layout()->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_selector);
    m_column->addSpacing(24);
    m_cardHost = new QWidget(body.content);
    new QVBoxLayout(m_cardHost);
    m_cardHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_cardHost);
    m_column->addSpacing(16);
    m_entriesHost = new QWidget(body.content);
    new QVBoxLayout(m_entriesHost);
    m_entriesHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_entriesHost);
    m_column->addStretch(1);
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().background); });

    buildSelector();
    buildCard();
    buildEntries();
    // The entries depend on the work space too, since the work rows only appear once it is on.
    connect(&workSpaceEnabledProvider(m_c), &ChangeNotifier::changed, this, [this] {
        buildSelector();
        buildEntries();
    });
    connect(&activeSpaceProvider(m_c), &ChangeNotifier::changed, this, [this] { buildSelector(); });
    connect(m_profile, &ChangeNotifier::changed, this, [this] {
        buildCard();
        buildEntries();
    });
}

// Rebuilds the selector from the current work-space flag and active space.
void ProfileScreen::buildSelector()
{
    QLayout *layout = m_selector->layout();
    const bool enabled = workSpaceEnabledProvider(m_c).value();
    const VeltoSpace active = activeSpaceProvider(m_c).value();
    // The space buttons only change their marking: keep them, so that it animates.
    if (enabled && m_lifeButton) {
        static_cast<SpaceButton *>(m_lifeButton)->setSelected(active == VeltoSpace::Life, true);
        static_cast<SpaceButton *>(m_workButton)->setSelected(active == VeltoSpace::Work, true);
        if (auto *line = m_selector->findChild<QLabel *>(QStringLiteral("spaceLine")))
            line->setText(ptext::spaceLinePrefix + (active == VeltoSpace::Life ? ptext::spaceLife : ptext::spaceWork) +
                          ptext::spaceLineSuffix);
        return;
    }
    // Each widget is deleted later rather than at once, so none is destroyed while it may still be
    // inside one of its own signal handlers.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The pointers are cleared so the fast path above never reaches buttons that are being
    // deleted.
    m_workSwitch = nullptr;
    m_lifeButton = nullptr;
    m_workButton = nullptr;
    if (!enabled) {
        auto *content = new QWidget;
        auto *h = new QHBoxLayout(content);
        h->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->addWidget(
            themedLabel(ptext::workEnableTitle, content, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
        texts->addWidget(
            themedLabel(ptext::workEnableText, content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        h->addLayout(texts, 1);
        m_workSwitch = new ToggleSwitch(ptext::workEnableTitle, content);
        m_workSwitch->setObjectName(QStringLiteral("workEnableSwitch"));
        connect(m_workSwitch, &QAbstractButton::toggled, this, [this](bool on) {
            // The switch always shows off: the card goes away once the space is on.
            QSignalBlocker block(m_workSwitch);
            m_workSwitch->setChecked(false);
            if (on)
                detach(runEnableWork(QPointer<ProfileScreen>(this)), QStringLiteral("zone.uncaught"));
        });
        h->addWidget(m_workSwitch, 0, Qt::AlignVCenter);
        auto *card = new VeltoQuietCard(content, std::nullopt, {}, m_selector);
        card->setObjectName(QStringLiteral("workEnableCard"));
        layout->addWidget(card);
        return;
    }
    layout->addWidget(themedLabel(ptext::mySpaces, m_selector, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    auto *line =
        themedLabel(ptext::spaceLinePrefix + (active == VeltoSpace::Life ? ptext::spaceLife : ptext::spaceWork) +
                        ptext::spaceLineSuffix,
                    m_selector, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    line->setObjectName(QStringLiteral("spaceLine"));
    layout->addWidget(line);
    auto *row = new QWidget(m_selector);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 0);
    h->setSpacing(12);
    auto *life = new SpaceButton(VeltoSpace::Life, active == VeltoSpace::Life, row);
    auto *work = new SpaceButton(VeltoSpace::Work, active == VeltoSpace::Work, row);
    // A click does not change the space here; both buttons open the space-switch page.
    for (SpaceButton *b : {life, work}) {
        connect(b, &QAbstractButton::clicked, this, [this] { m_nav.push(QStringLiteral("/profile/space-switch")); });
        h->addWidget(b, 1);
    }
    m_lifeButton = life;
    m_workButton = work;
    layout->addWidget(row);
}

// Rebuilds the card for the profile's three states: loading with no action, error where a tap
// reloads, and loaded where a tap opens the edit sheet.
void ProfileScreen::buildCard()
{
    QWidget *host = m_cardHost;
    // The old card is hidden at once so it never shows beside the new one; its deletion waits for
    // the event loop.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    const AsyncValue<AccountProfile> &value = m_profile->value();
    QString name;
    QString sub;
    std::function<void()> tap;
    if (value.isLoading()) {
        name = ptext::profileLoading;
    } else if (value.hasError()) {
        name = ptext::profileError;
        tap = [this] { m_profile->reload(); };
    } else {
        // An empty stored name is no name: the card never shows a blank line.
        name = value.value->decodedDisplayName().value_or(QString()).trimmed();
        if (name.isEmpty())
            name = ptext::noNickname;
        if (value.value->username)
            sub = QStringLiteral("@") + *value.value->username;
        tap = [this] { openEditSheet(); };
    }
    // With no username to show, the second line invites editing and is coloured as an accent.
    const bool accentSub = sub.isEmpty();
    if (accentSub)
        sub = ptext::editProfile;
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    h->addWidget(new InitialCircle(profileInitial(name), content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_cardName = themedLabel(name, content, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary);
    m_cardSub = themedLabel(sub, content, VeltoTextStyles::bodySm(),
                            accentSub ? &VeltoColors::accentText : &VeltoColors::textSecondary);
    texts->addWidget(m_cardName);
    texts->addWidget(m_cardSub);
    h->addLayout(texts, 1);
    h->addWidget(new IconView(
        VeltoGlyph::Chevron, 18, [] { return veltoColors().textTertiary; }, content));
    m_card = new VeltoQuietCard(content, std::nullopt, tap, host);
    m_card->setObjectName(QStringLiteral("profileCard"));
    // A tappable card is announced as a button named "name, sub"; the loading card only gets its
    // name.
    if (tap)
        markAccessibleButton(m_card, name + QStringLiteral(", ") + sub);
    else
        m_card->setAccessibleName(name);
    host->layout()->addWidget(m_card);
}

// The whole list is rebuilt on each call: five fixed rows, the two work rows while the work space
// is on, two admin rows for an admin, and the verification row last.
void ProfileScreen::buildEntries()
{
    QWidget *host = m_entriesHost;
    if (m_entries) {
        m_entries->hide();
        m_entries->deleteLater();
    }
    m_entries = new RowsCard(host);
    m_entries->setObjectName(QStringLiteral("profileEntries"));
    auto add = [this](VeltoGlyph icon, const QString &title, std::function<void()> tap) {
        auto *row = new TileRow(icon, title, QString(), std::move(tap));
        m_entries->addRow(row);
        return row;
    };
    add(VeltoGlyph::Settings, ptext::entrySettings, [this] { m_nav.go(QStringLiteral("/profile/settings")); });
    add(VeltoGlyph::Heart, ptext::entryFamily, [this] { m_nav.go(QStringLiteral("/profile/family")); });
    add(VeltoGlyph::Info, ptext::entryTrust, [this] { m_nav.push(QStringLiteral("/profile/trust-panel")); });
    add(VeltoGlyph::Badge, ptext::entryOpenProfile, [this] { m_nav.push(QStringLiteral("/profile/open-profile")); });
    add(VeltoGlyph::Payments, ptext::entryCreator, [this] { m_nav.push(QStringLiteral("/profile/creator")); });
    if (workSpaceEnabledProvider(m_c).value()) {
        add(VeltoGlyph::Checklist, ptext::entryWorkTodos, [this] { enterWork(QStringLiteral("/work/todos")); });
        add(VeltoGlyph::Flag, ptext::entryWorkGoals, [this] { enterWork(QStringLiteral("/work/me")); });
    }
    const AsyncValue<AccountProfile> &value = m_profile->value();
    // The admin rows appear only once a loaded profile says isAdmin, never while loading or after
    // an error.
    if (value.hasValue() && value.value->isAdmin) {
        add(VeltoGlyph::Gavel, ptext::entryAdmin, [this] { m_nav.push(QStringLiteral("/profile/moderation")); });
        // The staff console is its own area above this one: it opens by its path.
        add(VeltoGlyph::Person, ptext::entryAdminConsole, [this] { m_nav.push(QStringLiteral("/admin")); });
    }
    // Without a loaded profile the tier counts as "none", so the verify row shows. Any tier other
    // than "none" counts as verified, and only "gold" gets the gold text and colour.
    const QString tier = value.hasValue() ? value.value->verifiedTier : QStringLiteral("none");
    if (tier == QStringLiteral("none")) {
        TileRow *row = add(VeltoGlyph::VerifiedUser, ptext::verifyOptional, [this] {
            detach(runVerify(QPointer<ProfileScreen>(this)), QStringLiteral("profile.verify"));
        });
        row->setSubtitle(ptext::verifySubtitle);
        row->iconView()->set(VeltoGlyph::VerifiedUser, [] { return veltoColors().textSecondary; });
    } else {
        const bool gold = tier == QStringLiteral("gold");
        TileRow *row = add(VeltoGlyph::Verified, gold ? ptext::verifiedGold : ptext::verified, {});
        row->setSubtitle(ptext::verifiedSubtitle);
        row->iconView()->set(VeltoGlyph::VerifiedFilled,
                             [gold] { return gold ? QColor::fromRgba(0xFFC9A84C) : veltoColors().success; });
    }
    host->layout()->addWidget(m_entries);
}

QString ProfileScreen::cardName() const { return m_cardName ? m_cardName->text() : QString(); }
QString ProfileScreen::cardSub() const { return m_cardSub ? m_cardSub->text() : QString(); }

QWidget *ProfileScreen::spaceButton(VeltoSpace space) const
{
    return space == VeltoSpace::Life ? m_lifeButton : m_workButton;
}

// Finds a row by its title text; the first match wins, and nullptr comes back when no row matches
// or no list exists.
TileRow *ProfileScreen::entry(const QString &title) const
{
    if (!m_entries)
        return nullptr;
    for (QWidget *w : m_entries->rows())
        if (auto *row = qobject_cast<TileRow *>(w); row && row->titleLabel()->text() == title)
            return row;
    return nullptr;
}

QStringList ProfileScreen::entryTitles() const
{
    QStringList out;
    if (m_entries)
        for (QWidget *w : m_entries->rows())
            if (auto *row = qobject_cast<TileRow *>(w))
                out << row->titleLabel()->text();
    return out;
}

void ProfileScreen::openEditSheet()
{
    const AsyncValue<AccountProfile> &value = m_profile->value();
    // Opens only with a loaded profile and while no sheet is already recorded in m_sheet.
    if (!value.hasValue() || m_sheet)
        return;
    auto *sheet = new ProfileEditSheet(*value.value, m_profile);
    m_sheet = sheet;
    VeltoBottomSheet *bottom = VeltoBottomSheet::open(this, sheet, ptext::editProfile);
    // A successful save closes the bottom sheet with a positive result; a failed one leaves it
    // open with the error shown.
    connect(sheet, &ProfileEditSheet::saved, bottom, [bottom] { bottom->finish(true); });
    sheet->nicknameField()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ProfileScreen::runEnableWork(QPointer<ProfileScreen> self)
{
    const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(self->m_c);
    // The container's address is taken before the await, so the flag can be set afterwards through
    // it; it is set only if the screen still exists. A failure skips the set and leaves the flag
    // off.
    AppContainer *c = &self->m_c;
    co_await spaces->setWorkEnabled();
    if (self)
        workSpaceEnabledProvider(*c).set(true);
}

void ProfileScreen::enterWork(const QString &location)
{
    detach(runEnterWork(QPointer<ProfileScreen>(this), location), QStringLiteral("profile.work_entry"));
}

// Switches to the work space first when another space is active, and opens the page only after
// that switch succeeded.
QCoro::Task<> ProfileScreen::runEnterWork(QPointer<ProfileScreen> self, QString location)
{
    AppContainer *c = &self->m_c;
    if (activeSpaceProvider(*c).value() != VeltoSpace::Work) {
        const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(*c);
        bool switched = false;
        try {
            co_await spaces->switchTo(VeltoSpace::Work);
            switched = true;
        } catch (...) {
        }
        if (!self)
            co_return;
        if (!switched) {
            // Opening a work page as the life identity would show the wrong account.
            VeltoToast::show(self.data(), ptext::spaceSwitchFailed, std::chrono::milliseconds(2500));
            co_return;
        }
        // The active-space value changes only after the service has switched, which also refreshes
        // the selector marking.
        activeSpaceProvider(*c).set(VeltoSpace::Work);
    }
    if (self)
        self->m_nav.go(location);
}

// Opens the verification page and waits until it has left the navigator, then reloads the profile
// so the verification row shows the new tier.
QCoro::Task<> ProfileScreen::runVerify(QPointer<ProfileScreen> self)
{
    NavigatorModel *nav = &self->m_nav;
    nav->push(QStringLiteral("/profile/verify"));
    const NavPage *top = nav->currentPage();
    // If the push did not land on the verification screen, there is nothing to wait for.
    if (!top || top->match.screen() != ScreenId::IdentityVerifyScreen)
        co_return;
    const quint64 key = top->key;
    // The page counts as open while its key is on the root stack or on any of branch stacks 0 to
    // 7.
    auto onStacks = [nav, key] {
        for (const RootEntry &e : nav->rootStack())
            if (e.page.key == key)
                return true;
        for (int b = 0; b < 8; ++b)
            for (const NavPage &p : nav->branchStack(b))
                if (p.key == key)
                    return true;
        return false;
    };
    QPointer<NavigatorModel> guard(nav);
    // Each navigator change re-checks the stacks; the loop also ends if the screen or the
    // navigator is destroyed.
    while (self && guard && onStacks())
        co_await nextEmission(guard.data(), &NavigatorModel::stacksChanged);
    if (self)
        self->m_profile->reload();
}

} // namespace velto
