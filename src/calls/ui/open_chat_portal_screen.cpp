/*
 * Hosts the open-chat hub: an app bar, the mode switcher and a divider above a stage that holds
 * the current mode's body. The stage has no layout; each body is kept at the stage's size by an
 * event filter and by resizeEvent. setMode builds a fresh body, cross-fades it in over the old one
 * using opacity effects driven by one animation, and deletes the old body when the fade finishes.
 * The app config decides whether video is disabled, and a shared mode request lets other screens
 * switch the mode; both are read again whenever their provider signals a change.
 */
#include "calls/ui/open_chat_portal_screen.h"

#include "calls/ui/call_icons.h"
#include "calls/ui/match_screen.h"
#include "calls/ui/mode_switcher.h"
#include "calls/ui/server_encrypted_banner.h"
#include "core/app_config.h"
#include "core/core_providers.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace velto {

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(cssColor(veltoColors().border)));
    return line;
}

QPixmap entryIcon(const QString &location, int size)
{
    const QColor colour = veltoColors().textPrimary;
    // startsWith matches every voice-letter location, so both the compose and the inbox entries
    // get the mic icon.
    if (location.startsWith(QLatin1String("/openchat/voice-letter")))
        return callIconPixmap(CallIcon::mic, size, colour);
    if (location == QLatin1String("/openchat/letter/compose"))
        return veltoGlyph(VeltoGlyph::Pencil, size, colour);
    if (location == QLatin1String("/openchat/thought/compose"))
        return veltoGlyph(VeltoGlyph::Info, size, colour);
    if (location == QLatin1String("/openchat/letter/inbox"))
        return veltoGlyph(VeltoGlyph::Archive, size, colour);
    if (location == QLatin1String("/openchat/thought/pool"))
        return veltoGlyph(VeltoGlyph::Forum, size, colour);
    // Every location not matched above falls through to this arrow, including
    // "/openchat/letter/sent".
    return veltoGlyph(VeltoGlyph::ArrowUpRight, size, colour); // the outbox
}

// A large entry: icon, title and a smaller subtitle, stacked.
QPushButton *largeEntry(const QString &title, const QString &subtitle, const QString &location, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // The object name is the location itself, which is how entryButton later finds this button
    // with findChild.
    button->setObjectName(location);
    button->setAccessibleName(title + QStringLiteral(", ") + subtitle);
    button->setAutoDefault(false);
    button->setMinimumHeight(88);
    setButtonVariant(button, "outlined");
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(2);
    auto *icon = new QLabel(button);
    icon->setPixmap(entryIcon(location, 24));
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    column->addWidget(
        themedLabel(title, button, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary, Qt::AlignHCenter));
    column->addWidget(
        themedLabel(subtitle, button, VeltoTextStyles::bodyXs(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    // The labels let mouse events pass through, so a press anywhere on the entry reaches the
    // button beneath.
    for (QLabel *l : button->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

// A shortcut row: icon, the title on one line (cut with an ellipsis) and a chevron.
QPushButton *shortcutRow(const QString &title, const QString &location, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(location);
    button->setAccessibleName(title);
    button->setAutoDefault(false);
    button->setMinimumHeight(48);
    setButtonVariant(button, "outlined");
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 12, 0);
    auto *icon = new QLabel(button);
    icon->setPixmap(entryIcon(location, 20));
    row->addWidget(icon);
    auto *text = new QLabel(button);
    text->setObjectName(QStringLiteral("shortcutTitle"));
    text->setMinimumWidth(0);
    // With an Ignored horizontal policy and a minimum width of 0, the label can shrink below its
    // text's width, which the eliding below relies on.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setText(title);
    styleLabel(text, VeltoTextStyles::bodyMd(), veltoColors().textPrimary);
    row->addWidget(text, 1);
    auto *chevron = new QLabel(button);
    chevron->setPixmap(veltoGlyph(VeltoGlyph::Chevron, 16, veltoColors().textTertiary));
    row->addWidget(chevron);
    for (QLabel *l : button->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The title is cut with an ellipsis to the room the row leaves it.
    class Eliding : public QObject {
    public:
        // The filter object is parented to the label, so it is deleted with the label and needs no
        // other owner.
        Eliding(QLabel *label, QString full) : QObject(label), m_label(label), m_full(std::move(full))
        {
            label->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *, QEvent *e) override
        {
            // On each resize the full title is cut again from m_full, so the text regrows when the
            // row widens. Returning false lets the label handle the resize as usual.
            if (e->type() == QEvent::Resize)
                m_label->setText(
                    m_label->fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, m_label->width())));
            return false;
        }

    private:
        QLabel *m_label;
        QString m_full;
    };
    new Eliding(text, title);
    return button;
}

} // namespace

const QList<OpenChatPortalScreen::Entry> &OpenChatPortalScreen::entries()
{
    static const QList<Entry> list{
        {QStringLiteral("편지 쓰기"), QStringLiteral("/openchat/letter/compose")},
        {QStringLiteral("음성 편지"), QStringLiteral("/openchat/voice-letter/compose")},
        {QStringLiteral("한마디"), QStringLiteral("/openchat/thought/compose")},
    };
    return list;
}

const QList<OpenChatPortalScreen::Entry> &OpenChatPortalScreen::shortcuts()
{
    static const QList<Entry> list{
        {QStringLiteral("받은 편지"), QStringLiteral("/openchat/letter/inbox")},
        {QStringLiteral("받은 음성 편지"), QStringLiteral("/openchat/voice-letter/inbox")},
        {QStringLiteral("다른 사람의 한마디"), QStringLiteral("/openchat/thought/pool")},
        {QStringLiteral("보낸함"), QStringLiteral("/openchat/letter/sent")},
    };
    return list;
}

OpenChatPortalScreen::OpenChatPortalScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setObjectName(QStringLiteral("OpenChatPortalScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new VeltoAppBar(QStringLiteral("오픈채팅"), this);
    column->addWidget(bar);
    // The switcher starts with video enabled; readConfig corrects that right away. A tap comes
    // back through setMode, which updates both this screen and the switcher.
    m_switcher = new ModeSwitcher(
        m_mode, false, [this](OpenChatMode mode) { setMode(mode); }, this);
    column->addWidget(m_switcher);
    column->addWidget(divider(this));
    m_stage = new QWidget(this);
    m_stage->setObjectName(QStringLiteral("portalStage"));
    column->addWidget(m_stage, 1);

    // readConfig calls m_switcher, so the switcher must exist before this point.
    AsyncProvider<AppConfig> &config = appConfigProvider(c);
    connect(&config, &ChangeNotifier::changed, this, [this] { readConfig(); });
    readConfig();
    OpenChatModeRequest &request = openChatModeRequestProvider(c);
    connect(&request, &ChangeNotifier::changed, this, [this] { takeRequest(); });

    // The first body is built for the default chat mode. takeRequest runs last because setMode
    // swaps out m_body and reads the stage. A request pending at construction therefore
    // cross-fades away from this chat body.
    m_body = buildBody(m_mode);
    m_body->setGeometry(m_stage->rect());
    takeRequest();
}

void OpenChatPortalScreen::readConfig()
{
    // Only a loaded document that switches video off disables it; loading or a
    // failure leaves it available.
    const AsyncValue<AppConfig> &config = appConfigProvider(m_c).value();
    // hasValue is false while loading or after a failure, which leaves m_videoDisabled false.
    m_videoDisabled = config.hasValue() && !config.value->matchVideoModeEnabled;
    m_switcher->setVideoDisabled(m_videoDisabled);
}

void OpenChatPortalScreen::takeRequest()
{
    OpenChatModeRequest &request = openChatModeRequestProvider(m_c);
    const std::optional<OpenChatMode> asked = request.value();
    if (!asked)
        return;
    // The request is cleared before it is acted on, so each request is used once and a repeat call
    // finds nothing and returns.
    request.set(std::nullopt);
    setMode(*asked); // obeyed even for a disabled video mode
}

void OpenChatPortalScreen::setMode(OpenChatMode mode)
{
    // Asking for the current mode does nothing: no rebuild and no fade.
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_switcher->setMode(mode);
    if (m_fade)
        m_fade->stop(); // its finished handler drops the body that was leaving
    // A body still leaving from an interrupted fade is deleted at once. This way at most one old
    // body overlaps the new one.
    if (m_leaving)
        delete m_leaving.data();
    m_leaving = m_body;
    m_body = buildBody(mode);
    m_body->setGeometry(m_stage->rect());
    // setParent in buildBody leaves the widget hidden, so it must be shown explicitly.
    m_body->show();

    auto *in = new QGraphicsOpacityEffect(m_body);
    in->setOpacity(0);
    m_body->setGraphicsEffect(in);
    QGraphicsOpacityEffect *out = nullptr;
    if (m_leaving) {
        out = new QGraphicsOpacityEffect(m_leaving);
        m_leaving->setGraphicsEffect(out);
        // The old body is raised first and the new one after it, so the new body ends up on top.
        // The old body no longer takes mouse input or focus while it fades out.
        m_leaving->raise();
        m_leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_leaving->setFocusPolicy(Qt::NoFocus);
    }
    m_body->raise();
    auto *fade = new QVariantAnimation(this);
    // Reduced motion shortens the fade to 80 ms instead of 150 ms rather than skipping it.
    fade->setDuration(animationsDisabled() ? kReducedFadeMs : kFadeMs);
    fade->setEasingCurve(QEasingCurve::InOutCubic);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QGraphicsOpacityEffect> inGuard(in), outGuard(out);
    // The value runs from 0 to 1. At 0.25 the new body is at opacity 0.25 and the old one at 0.75.
    // The guards skip an effect whose body has already been deleted.
    connect(fade, &QVariantAnimation::valueChanged, this, [inGuard, outGuard](const QVariant &v) {
        if (inGuard)
            inGuard->setOpacity(v.toReal());
        if (outGuard)
            outGuard->setOpacity(1.0 - v.toReal());
    });
    // When the fade finishes, the new body's effect is removed so it paints directly. The old body
    // is deleted later and m_leaving is cleared.
    auto done = [this, inGuard] {
        if (inGuard && m_body)
            m_body->setGraphicsEffect(nullptr);
        if (m_leaving)
            m_leaving->deleteLater();
        m_leaving = nullptr;
    };
    connect(fade, &QVariantAnimation::finished, this, done);
    m_fade = fade;
    // DeleteWhenStopped frees the animation when it stops, and m_fade, being a QPointer, then
    // reads null.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Focus moves to the new body only if it was inside the stage, which means on the old body
    // that no longer takes focus, or if nothing had focus. Focus in the app bar or the switcher
    // stays where it is.
    if (m_stage->isAncestorOf(focusWidget()) || !focusWidget())
        m_body->setFocus();
}

int OpenChatPortalScreen::fadeMs() const
{
    // For example, this returns 150 during a normal fade, 80 during a reduced one, and 0 once the
    // fade has ended.
    return m_fade && m_fade->state() == QAbstractAnimation::Running ? m_fade->duration() : 0;
}

void OpenChatPortalScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Both the current body and any body still fading out are set to fill the whole stage.
    const QRect r(QPoint(0, 0), m_stage->size());
    if (m_body)
        m_body->setGeometry(r);
    if (m_leaving)
        m_leaving->setGeometry(r);
}

QWidget *OpenChatPortalScreen::buildBody(OpenChatMode mode)
{
    QWidget *body = nullptr;
    switch (mode) {
    case OpenChatMode::chat:
        body = buildChat();
        break;
    case OpenChatMode::video:
        body = new VideoMatchScreen(m_c, m_nav);
        break;
    case OpenChatMode::voice:
        body = new VoiceMatchScreen(m_c, m_nav);
        break;
    }
    // Video and voice bodies are created without a parent, so every body is put on the stage here.
    body->setParent(m_stage);
    // The stage has no layout: the body follows its size.
    class Follow : public QObject {
    public:
        // The filter watches the stage but is owned by the body. When a body is deleted, its
        // filter goes with it and the stage stops resizing it.
        explicit Follow(QWidget *body) : QObject(body), m_body(body) { body->parentWidget()->installEventFilter(this); }

    protected:
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Resize)
                m_body->setGeometry(QRect(QPoint(0, 0), m_body->parentWidget()->size()));
            return false;
        }

    private:
        QWidget *m_body;
    };
    new Follow(body);
    return body;
}

QWidget *OpenChatPortalScreen::buildChat()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("portalChat"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ServerEncryptedBanner(page));
    auto *section = new QWidget(page);
    auto *inner = new QVBoxLayout(section);
    inner->setContentsMargins(16, 12, 16, 12);
    inner->setSpacing(8);
    inner->addWidget(
        themedLabel(QStringLiteral("VELTO 오픈챗"), section, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    NavigatorModel *nav = m_nav;
    // Each button keeps a guarded pointer to the navigator; a click after the navigator is gone
    // does nothing. The button is the connection's context.
    auto opens = [nav](QPushButton *button, QString location) {
        QPointer<NavigatorModel> guard(nav);
        QObject::connect(button, &QPushButton::clicked, button, [guard, location] {
            if (guard)
                guard->push(location);
        });
    };
    // The subtitles are matched to entries() by index, so both lists must have the same length and
    // order.
    static const QStringList subtitles{QStringLiteral("텍스트"), QStringLiteral("음성 30초"),
                                       QStringLiteral("하루 1회")};
    auto *entryRow = new QHBoxLayout;
    for (int i = 0; i < entries().size(); ++i) {
        const Entry &e = entries().at(i);
        QPushButton *b = largeEntry(e.title, subtitles.at(i), e.location, section);
        opens(b, e.location);
        entryRow->addWidget(b, 1);
    }
    inner->addLayout(entryRow);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    for (int i = 0; i < shortcuts().size(); ++i) {
        const Entry &e = shortcuts().at(i);
        QPushButton *b = shortcutRow(e.title, e.location, section);
        opens(b, e.location);
        // The first two side by side, then one per line.
        if (i < 2)
            grid->addWidget(b, 0, i);
        else
            grid->addWidget(b, i - 1, 0, 1, 2);
    }
    inner->addLayout(grid);
    column->addWidget(section);
    column->addWidget(divider(page));

    QWidget *discovery = nullptr;
    if (m_nav) {
        // The discovery screen is created through the screen registry with a route match made of a
        // single leaf naming that screen.
        RouteMatch match;
        MatchedRoute leaf;
        leaf.screen = ScreenId::OpenChatDiscoveryScreen;
        match.chain.push_back(leaf);
        discovery = screenRegistryProvider(m_c)->create(m_c, *m_nav, match);
    }
    // The fallback label is used both when there is no navigator and when the registry returns
    // null.
    if (!discovery) {
        // Without the rooms area this build has no discovery to show.
        discovery = themedLabel(QStringLiteral("공개 채팅방을 불러올 수 없습니다"), page, VeltoTextStyles::bodySm(),
                                &VeltoColors::textSecondary, Qt::AlignCenter);
    }
    discovery->setParent(page);
    column->addWidget(discovery, 1);
    return page;
}

QPushButton *OpenChatPortalScreen::entryButton(const QString &location) const
{
    // Outside the chat mode, or before any body exists, there are no entry buttons, so null is
    // returned. The search is recursive and matches the location stored as the object name.
    if (m_mode != OpenChatMode::chat || !m_body)
        return nullptr;
    return m_body->findChild<QPushButton *>(location);
}

} // namespace velto
