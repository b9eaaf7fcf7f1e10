/*
 * Builds the open-profile settings page as a stacked body that shows a skeleton while loading, an
 * error view with a retry button, or the form. load starts runLoad, which fetches the user's own
 * open profile and, on success, copies it into the screen's fields (apply), fills the bio and
 * redraws the controls (refresh). save starts runSave, which sends the bio and both flags and
 * applies the profile the service returns. The switches write straight into m_isPublic and
 * m_showVerified, and refresh pushes those fields, m_link and m_saving back into the widgets. Both
 * coroutines hold the screen through a QPointer and stop if it is destroyed while they wait.
 */
#include "profile/ui/open_profile_settings_screen.h"

#include "foundation/task_helper.h"
#include "profile/profile_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace {

// A switch with its title and a subtitle that the screen changes.
QWidget *switchRow(const QString &title, ToggleSwitch **out, QLabel **sub, QWidget *parent)
{
    // The switch and the subtitle label are handed back through out and sub, so the caller keeps
    // pointers to them while the row itself goes into a card.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 12, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(title, row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    *sub = themedLabel(QString(), row, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    texts->addWidget(*sub);
    h->addLayout(texts, 1);
    *out = new ToggleSwitch(title, row);
    h->addWidget(*out, 0, Qt::AlignVCenter);
    return row;
}

// Paints its own tinted rounded background and reads accentSubtle at each paint, so a theme change
// shows on the next repaint.
class TintedNote : public QWidget {
public:
    TintedNote(const QString &text, QWidget *parent) : QWidget(parent)
    {
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(12, 10, 12, 10);
        h->addWidget(new IconView(
                         VeltoGlyph::Lock, 18, [] { return veltoColors().accentText; }, this),
                     0, Qt::AlignTop);
        h->addWidget(themedLabel(text, this, VeltoTextStyles::bodySm(), &VeltoColors::textPrimary), 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(veltoColors().accentSubtle);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

// All three body pages are built up front and added to m_body; load and runLoad choose which one
// shows. The switch handlers are connected only once the whole form exists, and load runs last so
// its first step can show m_loading.
OpenProfileSettingsScreen::OpenProfileSettingsScreen(AppContainer &container, NavigatorModel &navigator,
                                                     QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator)
{
    setObjectName(QStringLiteral("OpenProfileSettingsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(this, ptext::openProfileTitle, [this] { m_nav.pop(); }));
    m_body = new QStackedWidget(this);
    outer->addWidget(m_body, 1);

    m_loading = new SkeletonList(4, false, QMargins(16, 16, 16, 16), m_body);
    m_body->addWidget(m_loading);

    m_error = new QWidget(m_body);
    auto *ev = new QVBoxLayout(m_error);
    ev->addStretch(1);
    auto *errorText = themedLabel(ptext::loadFailedRetry, m_error, VeltoTextStyles::bodyMd(),
                                  &VeltoColors::textSecondary, Qt::AlignHCenter);
    ev->addWidget(errorText);
    m_retry = new QPushButton(ptext::retry, m_error);
    setButtonVariant(m_retry, "text");
    m_retry->setAccessibleName(ptext::retry);
    // Retry runs load again, which puts the skeleton back before the new request starts.
    connect(m_retry, &QPushButton::clicked, this, &OpenProfileSettingsScreen::load);
    ev->addWidget(m_retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    m_body->addWidget(m_error);

    m_form = new QWidget(m_body);
    auto *formOuter = new QVBoxLayout(m_form);
    formOuter->setContentsMargins(0, 0, 0, 0);
    const ScrollColumn body = makeScrollColumn(m_form, QMargins(16, 16, 16, 16), 10);
    formOuter->addWidget(body.scroll);
    QWidget *content = body.content;
    QVBoxLayout *v = body.column;
    v->addWidget(new IconView(
        VeltoGlyph::Badge, 40, [] { return veltoColors().accent; }, content));
    v->addWidget(themedLabel(ptext::openCardTitle, content, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    v->addWidget(themedLabel(ptext::openCardIntro, content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    v->addWidget(new TintedNote(ptext::openCardNote, content));
    auto *publicBox = new RowsCard(content);
    publicBox->addRow(switchRow(ptext::publicSwitch, &m_public, &m_publicSub, publicBox));
    v->addWidget(publicBox);
    v->addWidget(themedLabel(ptext::bioLabel, content, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    m_bio = new QPlainTextEdit(content);
    m_bio->setPlaceholderText(ptext::bioHint);
    m_bio->setAccessibleName(ptext::bioLabel);
    m_bio->setTabChangesFocus(true);
    // The bio box grows from two to four lines plus 16 px of padding; with a line spacing of 20 px
    // that is 56 to 96 px.
    const int line = QFontMetrics(VeltoTextStyles::bodyMd().font()).lineSpacing();
    m_bio->setMinimumHeight(line * 2 + 16);
    m_bio->setMaximumHeight(line * 4 + 16);
    v->addWidget(m_bio);
    m_bioCounter = themedLabel(QStringLiteral("0/300"), content, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary,
                               Qt::AlignRight);
    v->addWidget(m_bioCounter);
    // Caps the bio at kMaxBio UTF-16 units. Pasting 320 characters keeps the first 300, moves the
    // cursor to the end and shows "300/300". The QSignalBlocker stops setPlainText from firing
    // textChanged again and re-entering this handler.
    connect(m_bio, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_bio->toPlainText();
        if (text.size() > kMaxBio) {
            QSignalBlocker block(m_bio);
            text.truncate(kMaxBio);
            m_bio->setPlainText(text);
            m_bio->moveCursor(QTextCursor::End);
        }
        m_bioCounter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxBio));
    });
    auto *badgeBox = new RowsCard(content);
    badgeBox->addRow(switchRow(ptext::badgeSwitch, &m_badge, &m_badgeSub, badgeBox));
    v->addWidget(badgeBox);
    m_linkBlock = new QWidget(content);
    auto *lv = new QVBoxLayout(m_linkBlock);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(themedLabel(ptext::publicLink, m_linkBlock, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    auto *linkBox = new RowsCard(m_linkBlock);
    auto *linkRow = new QWidget(linkBox);
    auto *lh = new QHBoxLayout(linkRow);
    lh->setContentsMargins(12, 8, 8, 8);
    // The link opens the card it leads to, here in the program, as it would for
    // anyone who follows it.
    m_linkText = new QPushButton(linkRow);
    m_linkText->setObjectName(QStringLiteral("publicLinkText"));
    m_linkText->setCursor(Qt::PointingHandCursor);
    // The Ignored horizontal policy lets a long link shrink to the row's width instead of widening
    // the card.
    m_linkText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setButtonVariant(m_linkText, "text");
    connect(m_linkText, &QPushButton::clicked, this, &OpenProfileSettingsScreen::openCard);
    lh->addWidget(m_linkText, 1);
    m_copy = new QPushButton(linkRow);
    m_copy->setIcon(veltoGlyphIcon(VeltoGlyph::Copy, 18, veltoColors().textPrimary, 2.0));
    m_copy->setToolTip(ptext::copy);
    m_copy->setAccessibleName(ptext::copy);
    setButtonVariant(m_copy, "text");
    connect(m_copy, &QPushButton::clicked, this, &OpenProfileSettingsScreen::copyUrl);
    lh->addWidget(m_copy);
    linkBox->addRow(linkRow);
    lv->addWidget(linkBox);
    v->addWidget(m_linkBlock);
    m_save = new VeltoBusyButton(ptext::save, "filled", content);
    m_save->setMinimumHeight(52);
    connect(m_save, &QPushButton::clicked, this, &OpenProfileSettingsScreen::save);
    v->addWidget(m_save);
    v->addStretch(1);
    m_body->addWidget(m_form);
    // The public switch also calls refresh, so the badge switch's enabled state, both subtitles
    // and the link block follow at once; the badge switch only records its value.
    connect(m_public, &QAbstractButton::toggled, this, [this](bool on) {
        m_isPublic = on;
        refresh();
    });
    connect(m_badge, &QAbstractButton::toggled, this, [this](bool on) { m_showVerified = on; });
    onThemeChanged(this, [this, body] { paintPageBackground(m_form, body.scroll, veltoColors().background); });
    load();
}

void OpenProfileSettingsScreen::openCard()
{
    // The card's address ends in its user name ("…/u/alice"); the program shows the
    // same card at its own route.
    const QString name = QUrl(m_link.value_or(QString())).path().section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return;
    m_nav.push(QStringLiteral("/u/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

QString OpenProfileSettingsScreen::shownLink() const
{
    // isVisibleTo(m_form) answers from the block's own visibility, whichever body page is shown at
    // the moment.
    return m_linkBlock->isVisibleTo(m_form) ? m_linkText->text() : QString();
}

void OpenProfileSettingsScreen::refresh()
{
    {
        // The blockers keep setChecked from firing the toggled handlers, which would write the
        // fields and call refresh again; the braces end them before the rest runs.
        QSignalBlocker a(m_public);
        QSignalBlocker b(m_badge);
        m_public->setChecked(m_isPublic);
        m_badge->setChecked(m_showVerified);
    }
    m_public->setEnabled(!m_saving);
    // The badge can only be changed while the card is public and no save is running.
    m_badge->setEnabled(m_isPublic && !m_saving);
    m_publicSub->setText(m_isPublic ? ptext::publicOn : ptext::publicOff);
    m_badgeSub->setText(m_isPublic ? ptext::badgeOn : ptext::badgeOff);
    // The link block needs both a public card and a link from the service; a public card without a
    // link shows no block.
    m_linkBlock->setVisible(m_isPublic && m_link.has_value());
    m_linkText->setText(m_link.value_or(QString()));
    m_linkText->setAccessibleName(ptext::publicLink + QStringLiteral(" ") + m_link.value_or(QString()));
    m_save->setBusy(m_saving);
}

void OpenProfileSettingsScreen::apply(const OwnOpenProfile &profile)
{
    // Copies only the two flags and the link; the bio field is filled by runLoad alone, so
    // applying a saved profile leaves the text the user typed in place.
    m_isPublic = profile.isPublic;
    m_showVerified = profile.showVerified;
    m_link = profile.publicUrl;
}

void OpenProfileSettingsScreen::load()
{
    // m_state is what bodyState reports, and save checks it so nothing can be sent before the form
    // has shown loaded data.
    m_state = QStringLiteral("loading");
    m_body->setCurrentWidget(m_loading);
    detach(runLoad(QPointer<OpenProfileSettingsScreen>(this)), QStringLiteral("open_profile.load"));
}

QCoro::Task<> OpenProfileSettingsScreen::runLoad(QPointer<OpenProfileSettingsScreen> self)
{
    std::optional<OwnOpenProfile> loaded;
    // Any exception from the provider or the request is swallowed and leaves loaded empty, which
    // leads to the error page below.
    try {
        const std::shared_ptr<OpenProfileApiService> api = openProfileApiServiceProvider(self->m_c);
        loaded = co_await api->getOwn();
    } catch (...) {
    }
    // The screen may have been destroyed during the await; nothing of it may be touched then.
    if (!self)
        co_return;
    if (!loaded) {
        self->m_state = QStringLiteral("error");
        self->m_body->setCurrentWidget(self->m_error);
        co_return;
    }
    self->apply(*loaded);
    self->m_bio->setPlainText(loaded->bio.value_or(QString()));
    self->refresh();
    self->m_state = QStringLiteral("form");
    self->m_body->setCurrentWidget(self->m_form);
}

QString OpenProfileSettingsScreen::saveFailureText(const std::exception_ptr &error)
{
    // Adds one special case to the words failureText chooses from: the code
    // username_required_for_public_profile with status 409 and its text ptext::usernameRequired.
    return failureText(error, profileSaveFailureWords({QStringLiteral("username_required_for_public_profile"),
                                                       ptext::usernameRequired, 409}));
}

void OpenProfileSettingsScreen::save()
{
    // Ignores a second click while a save runs, and any click before the form has shown loaded
    // data.
    if (m_saving || m_state != QStringLiteral("form"))
        return;
    detach(runSave(QPointer<OpenProfileSettingsScreen>(this)), QStringLiteral("open_profile.save"));
}

QCoro::Task<> OpenProfileSettingsScreen::runSave(QPointer<OpenProfileSettingsScreen> self)
{
    // Marking the save first lets refresh disable both switches and show the busy button for the
    // whole request.
    self->m_saving = true;
    self->refresh();
    // The values are read before the await, so edits made while the request runs are not part of
    // this save; the bio is sent trimmed.
    const QString bio = self->m_bio->toPlainText().trimmed();
    const bool isPublic = self->m_isPublic;
    const bool showVerified = self->m_showVerified;
    std::optional<OwnOpenProfile> saved;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<OpenProfileApiService> api = openProfileApiServiceProvider(self->m_c);
        saved = co_await api->update(bio, isPublic, showVerified);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure saved stays empty and the fields keep the user's choices; refresh shows them
    // unchanged and the toast carries the failure text.
    self->m_saving = false;
    if (saved)
        self->apply(*saved);
    self->refresh();
    VeltoToast::show(self.data(), saved ? ptext::saved : saveFailureText(failure));
}

void OpenProfileSettingsScreen::copyUrl()
{
    // With no link from the service there is nothing to copy and no toast.
    if (!m_link)
        return;
    QApplication::clipboard()->setText(*m_link);
    VeltoToast::show(this, ptext::linkCopied);
}

} // namespace velto
