/*
 * Shows another account's public card by handle and lets the user ask to chat with that account.
 * The constructor builds a centred, width-capped column and calls load. load sets the Loading
 * state, renders a shimmer placeholder and starts runLoad. runLoad maps the fetch outcome to
 * Success, NotFound (status 404) or Error and renders again. render replaces the single card held
 * in m_shown, so m_retry and m_request point only into the current card. The chat button asks for
 * confirmation first; runRequest then looks up the handle, opens a direct conversation and reports
 * the outcome as a toast.
 */
#include "profile/ui/public_profile_screen.h"

#include "foundation/api_exception.h"
#include "foundation/task_helper.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversations_api_service.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_avatar.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

class Circle : public QWidget {
public:
    // A 72 px accent disc with a centred letter, drawn in place of an avatar image.
    Circle(QString letter, QWidget *parent) : QWidget(parent), m_letter(std::move(letter)) { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(veltoColors().accentSubtle);
        p.drawEllipse(rect());
        p.setPen(veltoColors().accentText);
        p.setFont(VeltoTextStyles::titleLg().font());
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

// Fades the widget in over 300 ms unless animations are off.
void fadeIn(QWidget *w)
{
    // With animations disabled nothing is attached, and the widget simply appears at full opacity.
    if (animationsDisabled())
        return;
    auto *effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(0);
    w->setGraphicsEffect(effect);
    auto *anim = new QPropertyAnimation(effect, "opacity", w);
    anim->setDuration(300);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // The effect is removed once the fade ends, so the widget does not keep painting through an
    // opacity effect.
    QObject::connect(anim, &QPropertyAnimation::finished, w, [w] { w->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget *messageCard(VeltoGlyph icon, const QString &title, const QString &text, QPushButton **action,
                     const QString &actionLabel, QWidget *parent)
{
    // The content is created without a parent and handed to the VeltoQuietCard built at the end.
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setSpacing(10);
    v->addWidget(new IconView(
                     icon, 48, [] { return veltoColors().textSecondary; }, content),
                 0, Qt::AlignHCenter);
    v->addWidget(themedLabel(title, content, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary, Qt::AlignHCenter));
    v->addWidget(themedLabel(text, content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    // Only the error card passes an out-pointer. When one is given, the new button is written
    // through it so the caller can connect it.
    if (action) {
        *action = new QPushButton(actionLabel, content);
        setButtonVariant(*action, "text");
        (*action)->setAccessibleName(actionLabel);
        v->addWidget(*action);
    }
    return new VeltoQuietCard(content, std::nullopt, {}, parent);
}

} // namespace

PublicProfileScreen::PublicProfileScreen(AppContainer &container, NavigatorModel &navigator, QString username,
                                         QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_username(std::move(username)),
      m_api(std::make_shared<PublicProfileApi>(container.settings().apiBase()))
{
    setObjectName(QStringLiteral("PublicProfileScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The back action exists only when the navigator can pop, so a screen opened as the first
    // route has no back button and no Escape handling.
    outer->addWidget(
        pageBar(this, ptext::publicProfileTitle,
                m_nav.canPop() ? std::function<void()>([this] { m_nav.pop(); }) : std::function<void()>()));
    const ScrollColumn body = makeScrollColumn(this, QMargins(20, 20, 20, 20), 0);
    outer->addWidget(body.scroll, 1);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    auto *holder = new QWidget(body.content);
    // The holder is clamped to 280–400 px wide. The stretch of 1 on each side against the holder's
    // factor of 4 centres it horizontally, and the stretches above and below centre it vertically.
    holder->setMaximumWidth(400);
    holder->setMinimumWidth(280);
    m_host = new QVBoxLayout(holder);
    m_host->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(holder, 4);
    centre->addStretch(1);
    body.column->addStretch(1);
    body.column->addLayout(centre);
    body.column->addStretch(1);
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().background); });
    load();
}

QString PublicProfileScreen::initialOf(const QString &username) { return VeltoAvatar::initialFor(username); }

void PublicProfileScreen::load()
{
    m_view = ViewState::Loading;
    render();
    // detach runs the coroutine without waiting for it. The QPointer lets runLoad notice if the
    // screen has been destroyed.
    detach(runLoad(QPointer<PublicProfileScreen>(this)), QStringLiteral("public_profile.load"));
}

QCoro::Task<> PublicProfileScreen::runLoad(QPointer<PublicProfileScreen> self)
{
    // Every load bumps the generation. A fetch that finishes after a newer load (for example, a
    // retry) has started is dropped, so only the latest result renders. self is still valid here
    // because this runs before the first suspension.
    const quint64 generation = ++self->m_generation;
    // The API is copied as a shared_ptr so the fetch keeps it alive even if the screen goes away
    // while suspended.
    const std::shared_ptr<PublicProfileApi> api = self->m_api;
    ViewState next = ViewState::Error;
    std::optional<PublicProfileCard> card;
    try {
        card = co_await api->fetch(publicProfileHandle(self->m_username));
        next = ViewState::Success;
    } catch (const ApiException &e) {
        // Only status 404 means not public. Any other failure, including non-API exceptions,
        // becomes Error with a retry button.
        next = e.status() == 404 ? ViewState::NotFound : ViewState::Error;
    } catch (...) {
        next = ViewState::Error;
    }
    // After the await the screen may be gone or superseded, and in either case nothing is written.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_card = card;
    self->m_view = next;
    self->render();
}

void PublicProfileScreen::render()
{
    // The old card is hidden at once but deleted later, because this can run from inside its own
    // retry button's click signal.
    if (m_shown) {
        m_shown->hide();
        m_shown->deleteLater();
    }
    // Both pointers belonged to the old card; only the Error and Success branches set them again.
    m_retry = nullptr;
    m_request = nullptr;
    QWidget *holder = m_host->parentWidget();
    switch (m_view) {
    case ViewState::Loading: {
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setSpacing(12);
        v->addWidget(new ShimmerBox(72, 72, 36, content), 0, Qt::AlignHCenter);
        v->addWidget(new ShimmerBox(140, 18, 6, content), 0, Qt::AlignHCenter);
        v->addWidget(new ShimmerBox(220, 12, 6, content), 0, Qt::AlignHCenter);
        v->addWidget(new ShimmerBox(180, 12, 6, content), 0, Qt::AlignHCenter);
        v->addWidget(new ShimmerBox(std::nullopt, 52, 14, content));
        m_shown = new VeltoQuietCard(content, std::nullopt, {}, holder);
        m_shown->setAccessibleName(loadingAnnouncement());
        break;
    }
    case ViewState::NotFound:
        m_shown = messageCard(VeltoGlyph::PersonOff, ptext::notPublicTitle, ptext::notPublicText, nullptr, {}, holder);
        break;
    case ViewState::Error:
        m_shown = messageCard(VeltoGlyph::CloudOff, ptext::unstableTitle, ptext::unstableText, &m_retry, ptext::retry,
                              holder);
        connect(m_retry, &QPushButton::clicked, this, &PublicProfileScreen::load);
        break;
    case ViewState::Success: {
        // Success is set only after a fetch returned a card, so m_card holds a value here.
        const PublicProfileCard &card = *m_card;
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setSpacing(10);
        v->addWidget(new Circle(initialOf(card.username), content), 0, Qt::AlignHCenter);
        v->addWidget(themedLabel(QStringLiteral("@") + card.username, content, VeltoTextStyles::titleMd(),
                                 &VeltoColors::textPrimary, Qt::AlignHCenter));
        if (card.verified) {
            auto *seal = new QWidget(content);
            seal->setObjectName(QStringLiteral("verifiedSeal"));
            auto *h = new QHBoxLayout(seal);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(4);
            h->addStretch(1);
            h->addWidget(new IconView(
                VeltoGlyph::VerifiedFilled, 18, [] { return QColor::fromRgba(0xFFC9A84C); }, seal));
            h->addWidget(themedLabel(ptext::verified, seal, VeltoTextStyles::labelMd(), &VeltoColors::textPrimary));
            h->addStretch(1);
            seal->setToolTip(ptext::sealTooltip);
            seal->setAccessibleName(ptext::sealSpoken);
            v->addWidget(seal);
            fadeIn(seal);
        }
        // A bio made only of whitespace counts as absent, and a shown bio is trimmed.
        if (card.bio && !card.bio->trimmed().isEmpty()) {
            QLabel *bio = themedLabel(card.bio->trimmed(), content, VeltoTextStyles::bodyMd(),
                                      &VeltoColors::textPrimary, Qt::AlignHCenter);
            bio->setObjectName(QStringLiteral("bio"));
            v->addWidget(bio);
        }
        // A year of 0 or less hides the line. A positive year is printed as its number followed by
        // ptext::joinedSuffix.
        if (card.joinedYear > 0)
            v->addWidget(themedLabel(QString::number(card.joinedYear) + ptext::joinedSuffix, content,
                                     VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignHCenter));
        v->addSpacing(32);
        m_request = new QPushButton(ptext::requestChat, content);
        setButtonVariant(m_request, "filled");
        m_request->setAccessibleName(ptext::requestChat);
        m_request->setMinimumHeight(52);
        connect(m_request, &QPushButton::clicked, this, &PublicProfileScreen::confirmRequest);
        v->addWidget(m_request);
        m_shown = new VeltoQuietCard(content, std::nullopt, {}, holder);
        fadeIn(m_shown);
        break;
    }
    }
    // The new card is added after the hidden old one, which leaves the layout once it is deleted.
    m_host->addWidget(m_shown);
}

void PublicProfileScreen::confirmRequest()
{
    // The button exists only in the Success state, but this guard still stops a request when no
    // card is loaded.
    if (!m_card)
        return;
    // The handle is copied now, so a reload while the dialog is open cannot change whom the
    // request goes to.
    const QString username = m_card->username;
    QPointer<PublicProfileScreen> self(this);
    auto ask = [](QPointer<PublicProfileScreen> s, QString name) -> QCoro::Task<> {
        const bool yes = co_await VeltoAlertDialog::askMessage(
            s.data(), ptext::requestDialogTitle, QStringLiteral("@") + name + ptext::requestDialogText, ptext::cancel,
            ptext::sendRequest, VeltoAlertDialog::Tone::Accent);
        // The screen may close while the dialog is up. The request goes ahead only if the screen
        // still exists and the user confirmed.
        if (s && yes)
            co_await runRequest(s, name);
    };
    detach(ask(self, username), QStringLiteral("public_profile.request"));
}

// The service has no request of its own for this: the handle is looked up among the
// accounts that allow discovery, and a direct conversation with that account is
// opened; the other side sees it as a new conversation it may answer or block.
QCoro::Task<> PublicProfileScreen::runRequest(QPointer<PublicProfileScreen> self, QString username)
{
    // The container is read while self is known to be valid; the later steps run after awaits,
    // when the screen may be gone.
    AppContainer *c = &self->m_c;
    QString text = ptext::requestFailed;
    try {
        const std::shared_ptr<ContactsApiService> contacts = contactsApiServiceProvider(*c);
        const QList<ContactSearchResult> found = co_await contacts->searchContacts(username);
        std::optional<QString> accountId;
        // Only a case-insensitive exact match on the handle counts. Results without a username are
        // skipped, and if several match, the last one wins.
        for (const ContactSearchResult &r : found)
            if (r.username && r.username->compare(username, Qt::CaseInsensitive) == 0)
                accountId = r.accountId;
        // No match means the handle cannot be found through discovery. It gets its own message
        // instead of the generic failure.
        if (!accountId) {
            text = ptext::requestNotFound;
        } else {
            co_await conversationsListProvider(*c).createDirect(*accountId);
            text = ptext::requestSent;
        }
    } catch (...) {
        // Any exception from the search or from creating the conversation ends in the generic
        // failure text.
        text = ptext::requestFailed;
    }
    // The toast needs the screen as its parent, so a result that arrives after the screen closed
    // is not shown.
    if (self)
        VeltoToast::show(self.data(), text);
}

} // namespace velto
