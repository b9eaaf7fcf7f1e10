/*
 * Builds the compose page: a header, a banner, and a scrolling column with an optional pending
 * notice, the letter box, the tag chips and two audience combos, followed by a send bar. `refresh`
 * derives the send button's enabled state and each chip's checked state from `canSend` and
 * `m_tags`. It runs after each text change and tag toggle, and when a send starts or fails. `send`
 * copies the text, tags and filters into the `runSend` coroutine, which holds only a QPointer to
 * the screen. On success it replaces this route with the waiting screen; on failure it restores
 * the controls and shows a toast.
 */
#include "letters/ui/glass_letter_compose_screen.h"

#include "calls/ui/server_encrypted_banner.h"
#include "foundation/task_helper.h"
#include "letters/glass_letters_api_service.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;

GlassLetterComposeScreen::GlassLetterComposeScreen(AppContainer &c, NavigatorModel &nav, bool pending, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(glassLettersApiServiceProvider(c)), m_pending(pending)
{
    setAccessibleName(lt::composeTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(letterHeader(
        lt::composeTitle(), lt::cancel(), [this] { m_nav.pop(); }, this));
    // The letter is kept by the service, not sealed for its reader.
    outer->addWidget(new ServerEncryptedBanner(this));

    ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    outer->addWidget(body.scroll, 1);
    // The notice exists only when pending; otherwise `m_notice` stays null.
    if (m_pending) {
        m_notice = new QLabel(lt::pendingNotice(), body.content);
        m_notice->setObjectName(QStringLiteral("pendingNotice"));
        m_notice->setWordWrap(true);
        m_notice->setMargin(12);
        // The notice is restyled on each theme change, so its colours follow the current palette.
        onThemeChanged(m_notice, [n = m_notice] {
            styleLabel(n, VeltoTextStyles::bodySm(), veltoColors().warningText);
            n->setStyleSheet(
                QStringLiteral("QLabel#pendingNotice { background: %1; border: 1px solid %2; border-radius: 8px; }")
                    .arg(veltoColors().warningSurface.name(QColor::HexArgb),
                         veltoColors().warningBorder.name(QColor::HexArgb)));
        });
        body.column->addWidget(m_notice);
    }

    const LetterBox box = addLetterBox(body.content, body.column, lt::letterHint(), lt::letterFieldName(), 5, 160);
    m_field = box.field;
    m_counter = box.counter;
    // Pending disables typing, and `canSend` also refuses while pending.
    m_field->setEnabled(!m_pending);

    // Chips start disabled when pending. `toggleTag` checks `m_pending` too, so a direct call is
    // ignored as well.
    m_chips = addTagChips(body.content, body.column, !m_pending, [this](const QString &tag) { toggleTag(tag); });

    auto *divider = new QFrame(body.content);
    divider->setFrameShape(QFrame::HLine);
    body.column->addWidget(divider);
    body.column->addWidget(
        themedLabel(lt::audienceLabel(), body.content, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary));
    auto *filters = new QHBoxLayout;
    m_gender = new QComboBox(body.content);
    m_gender->addItems(lt::genderOptions());
    m_gender->setAccessibleName(lt::genderFilterName());
    m_age = new QComboBox(body.content);
    m_age->addItems(lt::ageOptions());
    m_age->setAccessibleName(lt::ageFilterName());
    for (QComboBox *combo : {m_gender, m_age}) {
        combo->setEnabled(!m_pending);
        filters->addWidget(combo, 1);
    }
    body.column->addLayout(filters);
    body.column->addSpacing(80);
    body.column->addStretch(1);

    m_send = addSendBar(this, outer, lt::floatLetter());
    connect(m_send, &QPushButton::clicked, this, &GlassLetterComposeScreen::send);

    // Every edit re-evaluates the send button.
    connect(m_field, &QPlainTextEdit::textChanged, this, &GlassLetterComposeScreen::refresh);
    bindBackKeys(this, [this] { m_nav.pop(); });
    refresh();
}

// `trimmedText` is used, so text made only of spaces or newlines cannot be sent.
bool GlassLetterComposeScreen::canSend() const { return !m_pending && !m_sending && !m_field->trimmedText().isEmpty(); }

void GlassLetterComposeScreen::refresh()
{
    m_send->setEnabled(canSend());
    // A chip is matched to a tag by its text, so chip labels must equal the tag strings passed to
    // `toggleTag`.
    for (QPushButton *chip : m_chips)
        chip->setChecked(m_tags.contains(chip->text()));
}

void GlassLetterComposeScreen::toggleTag(const QString &tag)
{
    if (m_pending)
        return;
    // With A and B picked, picking C is ignored because the list already holds kMaxTags (2).
    // Removing A and then picking C gives [B, C], kept in the order picked.
    if (m_tags.contains(tag))
        m_tags.removeAll(tag);
    else if (m_tags.size() < kMaxTags)
        m_tags << tag;
    refresh();
}

void GlassLetterComposeScreen::send()
{
    if (!canSend())
        return;
    // `m_sending` is set before `refresh`, so the button disables at once and a second click
    // cannot send twice.
    m_sending = true;
    m_send->setBusy(true);
    refresh();
    // The "anyone" entry maps to no filter. The match is on the displayed text, so it must equal
    // `lt::anyone()` exactly.
    const auto filter = [](QComboBox *box) -> std::optional<QString> {
        const QString choice = box->currentText();
        if (choice == lt::anyone())
            return std::nullopt;
        return choice;
    };
    // The task is detached, not awaited. Its arguments are copies, so later edits do not change
    // the letter in flight.
    detach(runSend(QPointer(this), m_api, m_field->trimmedText(), m_tags, filter(m_gender), filter(m_age)));
}

QCoro::Task<> GlassLetterComposeScreen::runSend(QPointer<GlassLetterComposeScreen> self,
                                                std::shared_ptr<GlassLettersApiService> api, QString body,
                                                QStringList tags, std::optional<QString> gender,
                                                std::optional<QString> age)
{
    try {
        const GlassLetter letter = co_await api->send(body, tags, gender, age);
        // The screen may have closed while the request was out, so `self` is checked before use.
        if (self)
            self->m_nav.replace(QStringLiteral("/openchat/letter/waiting"), QVariant::fromValue(letter));
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // Clearing the flags makes `canSend` true again with the text, tags and filters unchanged,
        // ready for a retry.
        self->m_sending = false;
        self->m_send->setBusy(false);
        self->refresh();
        VeltoToast::show(self, lt::sendFailed());
    }
}

} // namespace velto
