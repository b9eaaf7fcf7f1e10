/*
 * Builds the screen for one pool letter: a card with the body behind a frosted layer, a handle
 * chip and any tag chips, then a prompt, the resonate, reply and pass buttons and a report link.
 * m_revealed starts from the letter's read flag and is set when the frost clears. m_resonated is
 * set by the first resonate click. refresh() turns both flags into the prompt text and button
 * states, so every change to either flag must be followed by refresh(). Reporting runs as a
 * detached coroutine holding a guarded pointer, so it can finish after the screen is gone.
 */
#include "letters/ui/glass_letter_view_screen.h"

#include "calls/ui/report_sheet.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letters_providers.h"
#include "letters/ui/frosted_glass_layer.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;
using namespace std::chrono_literals;

namespace {

// Builds a muted, rounded label in secondary text. The stylesheet is applied again on each theme
// change, so the background follows the current palette. `spoken` becomes the accessible name,
// which lets the handle chip be read differently from what it shows.
QLabel *letterChip(const QString &text, QWidget *parent, const VeltoTextStyle &style, const QString &spoken)
{
    QLabel *chip = themedLabel(text, parent, style, &VeltoColors::textSecondary);
    // The object name lets the stylesheet selector below match this chip alone, not other labels.
    chip->setObjectName(QStringLiteral("letterChip"));
    chip->setMargin(4);
    chip->setAccessibleName(spoken);
    onThemeChanged(chip, [chip] {
        chip->setStyleSheet(QStringLiteral("QLabel#letterChip { background: %1; border-radius: 4px; }")
                                .arg(veltoColors().surfaceMuted.name()));
    });
    return chip;
}

} // namespace

// m_revealed reads m_letter, which is declared before it and so already initialised; a letter
// already read starts revealed.
GlassLetterViewScreen::GlassLetterViewScreen(AppContainer &c, NavigatorModel &nav, PoolLetter letter, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(glassLettersApiServiceProvider(c)), m_letter(std::move(letter)),
      m_revealed(m_letter.isRead)
{
    setAccessibleName(lt::inboxTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // No title and no action text; the back control only pops the route.
    outer->addWidget(letterHeader(
        QString(), {}, [this] { m_nav.pop(); }, this));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    outer->addLayout(column, 1);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("letterCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 20, 20, 20);
    cardColumn->setSpacing(12);
    QLabel *text = themedLabel(QStringLiteral("\"") + m_letter.body + QStringLiteral("\""), card,
                               VeltoTextStyles::bodyLg(), &VeltoColors::textPrimary);
    text->setObjectName(QStringLiteral("letterText"));
    text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // The frost covers the text only while the letter is unread. Its callback runs when it clears,
    // marking the screen revealed and enabling the actions through refresh().
    m_frost = new FrostedGlassLayer(
        text, !m_letter.isRead,
        [this] {
            m_revealed = true;
            refresh();
        },
        card);
    cardColumn->addWidget(m_frost);
    auto *handleRow = new QHBoxLayout;
    handleRow->addWidget(letterChip(m_letter.senderHandle, card, VeltoTextStyles::labelSm(),
                                    lt::anonymousHandle(m_letter.senderHandle)));
    handleRow->addStretch(1);
    cardColumn->addLayout(handleRow);
    // The tag row is built only when there are tags; otherwise m_tags stays null and tagRow()
    // returns nullptr.
    if (!m_letter.tags.isEmpty()) {
        m_tags = new QWidget(card);
        m_tags->setObjectName(QStringLiteral("tagRow"));
        auto *row = new QHBoxLayout(m_tags);
        row->setContentsMargins(0, 0, 0, 0);
        for (const QString &tag : m_letter.tags)
            row->addWidget(letterChip(tag, m_tags, VeltoTextStyles::bodyXs(), tag));
        row->addStretch(1);
        cardColumn->addWidget(m_tags);
    }
    column->addWidget(card);
    column->addStretch(1);

    m_prompt = themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignHCenter);
    column->addWidget(m_prompt);
    auto *actions = new QHBoxLayout;
    // Generic helper: a 44-high button wired to its handler and added with stretch 1, so the three
    // actions share the row's width equally.
    const auto action = [this, actions](const QString &label, VeltoButtonKind kind, auto onClick) {
        auto *b = veltoButton(kind, label, this, {44});
        connect(b, &QPushButton::clicked, this, onClick);
        actions->addWidget(b, 1);
        return b;
    };
    m_resonate = action(lt::resonate(), VeltoButtonKind::Outlined, [this] {
        // Ignores clicks before the reveal and after the first resonance; the flag lives only on
        // this screen, with no service call.
        if (!m_revealed || m_resonated)
            return;
        m_resonated = true;
        refresh();
        VeltoToast::showNotice(this, lt::resonanceKept(), 1500ms);
    });
    m_reply = action(lt::replyAction(), VeltoButtonKind::Filled, [this] {
        // The letter's id is encoded as a path segment, and the whole letter travels with the
        // route for the reply screen.
        m_nav.push(QStringLiteral("/openchat/letter/reply/") + pathSegment(m_letter.id), QVariant::fromValue(m_letter));
    });
    m_pass = action(lt::pass(), VeltoButtonKind::Text, [this] { m_nav.pop(); });
    column->addLayout(actions);
    m_reportButton = new QPushButton(lt::report(), this);
    setButtonVariant(m_reportButton, "text");
    m_reportButton->setAccessibleName(lt::report());
    connect(m_reportButton, &QPushButton::clicked, this, &GlassLetterViewScreen::openReport);
    column->addWidget(m_reportButton, 0, Qt::AlignHCenter);

    bindBackKeys(this, [this] { m_nav.pop(); });
    refresh();
}

// The sheet's callback holds a guarded pointer, so a reason picked after the screen closed is
// dropped; the sheet's second, optional text is ignored.
void GlassLetterViewScreen::openReport()
{
    // Blocking the anonymous author would call nothing, so it is not offered.
    showReportSheet(this, [self = QPointer(this)](const QString &reason, const std::optional<QString> &) {
        if (self)
            detach(sendReport(self, self->m_api, self->m_letter.id, reason));
    });
}

// Static, and given its own copies of the service pointer, id and reason, so the request does not
// depend on the screen staying alive; only the failure toast needs `self`.
QCoro::Task<> GlassLetterViewScreen::sendReport(QPointer<GlassLetterViewScreen> self,
                                                std::shared_ptr<GlassLettersApiService> api, QString letterId,
                                                QString reason)
{
    try {
        // The reason alone is sent; a typed text stays here.
        co_await api->report(letterId, reason);
    } catch (const std::exception &) {
        // The failure toast is shown only while the screen still exists; a sent report shows
        // nothing.
        if (self)
            VeltoToast::show(self, lt::reportFailed(), 4s);
    }
}

// Before the reveal the prompt says the glass is clearing and all three actions are off. After it,
// reply and pass stay on, and resonate stays on until it is first used. The report button is never
// touched here, so reporting works at any time.
void GlassLetterViewScreen::refresh()
{
    m_prompt->setText(m_revealed ? lt::whatToDo() : lt::clearing());
    m_resonate->setEnabled(m_revealed && !m_resonated);
    m_reply->setEnabled(m_revealed);
    m_pass->setEnabled(m_revealed);
}

} // namespace velto
