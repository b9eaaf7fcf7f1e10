/*
 * Builds the author's waiting screen and the two end pages it leads to. The waiting screen gives
 * the shared base its texts, the expired route, margins and a withdraw call that cancels this
 * letter by id. It then stacks a bobbing envelope, three status lines and a clipped preview of the
 * body. Each expiry event's letter id goes to the base's leaveIfExpired. The expired and empty
 * pages share one builder that lays out an emblem, a title, a text and one action button.
 */
#include "letters/ui/glass_letter_waiting_screen.h"

#include "foundation/codec.h"
#include "letters/letter_events.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;

// The base is initialised before m_letter, so `letter.id` is read before the move below empties
// `letter`.
GlassLetterWaitingScreen::GlassLetterWaitingScreen(AppContainer &c, NavigatorModel &nav, GlassLetter letter,
                                                   QWidget *parent)
    : LetterWaitingScreen(c, nav,
                          {lt::myLetter(), letter.id, QStringLiteral("/openchat/letter/expired"), lt::cancelLetter(),
                           lt::cancelFailed(), QMargins(24, 0, 24, 24), 8,
                           [api = glassLettersApiServiceProvider(c), id = letter.id] { return api->cancel(id); }},
                          parent),
      m_letter(std::move(letter))
{
    QVBoxLayout *column = this->column();
    // Stretch 2 above and 1 below sit the envelope group higher than the centre.
    column->addStretch(2);
    m_envelope = new BobbingEnvelope(veltoColors().textTertiary, 1.0, this);
    m_envelope->setAccessibleName(lt::envelopeAfloat());
    column->addWidget(m_envelope, 0, Qt::AlignHCenter);
    column->addWidget(
        themedLabel(lt::letterAtSea(), this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary, Qt::AlignHCenter));
    column->addWidget(
        themedLabel(lt::willTellYou(), this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    column->addWidget(
        themedLabel(lt::hasDeadline(), this, VeltoTextStyles::labelSm(), &VeltoColors::textTertiary, Qt::AlignHCenter));
    column->addStretch(1);
    QLabel *body = themedLabel(preview(m_letter.body), this, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    body->setObjectName(QStringLiteral("letterPreview"));
    body->setMargin(12);
    // Two lines plus the 12 margin above and below; with a line spacing of 20 the cap is 64.
    body->setMaximumHeight(body->fontMetrics().lineSpacing() * 2 + 24);
    column->addWidget(body);
    addButtons(0);

    const std::shared_ptr<LetterEvents> events = letterEventsProvider(c);
    // The local shared pointer only keeps the event source alive during the connect. The
    // connection ends when either object is destroyed.
    connect(events.get(), &LetterEvents::letterExpiredStream, this, &GlassLetterWaitingScreen::onExpired);
}

// Bodies of up to 80 UTF-16 units come back unchanged. Longer ones are cut by leftWholeChars at
// kPreviewLength and get an ellipsis. For example, 80 units stay as they are, while 81 are cut and
// end in "…".
QString GlassLetterWaitingScreen::preview(const QString &body)
{
    if (body.size() <= kPreviewLength)
        return body;
    return leftWholeChars(body, kPreviewLength) + QStringLiteral("…");
}

void GlassLetterWaitingScreen::onExpired(const LetterExpiredEvent &event) { leaveIfExpired(event.letterId); }

namespace {

// Lays out `page`: an optional back header, then a centred emblem, title, text and a 48-high
// button between equal stretches. `nav` is captured by reference, so the navigator must outlive
// the page. Returns the button, which both callers here ignore.
QWidget *glassEndPage(QWidget *page, NavigatorModel &nav, bool withBar, QWidget *emblem, const QString &title,
                      const QString &text, const QString &action, const char *variant, std::function<void()> onAction)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    if (withBar)
        outer->addWidget(letterHeader(
            QString(), {}, [&nav] { nav.pop(); }, page));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    outer->addLayout(column, 1);
    column->addStretch(1);
    column->addWidget(emblem, 0, Qt::AlignHCenter);
    column->addWidget(
        themedLabel(title, page, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary, Qt::AlignHCenter));
    column->addWidget(
        themedLabel(text, page, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    auto *button = new QPushButton(action, page);
    setButtonVariant(button, variant);
    button->setAccessibleName(action);
    button->setMinimumHeight(48);
    QObject::connect(button, &QPushButton::clicked, page, std::move(onAction));
    column->addWidget(button);
    column->addStretch(1);
    // Back keys pop the route even on the page without a header bar.
    bindBackKeys(page, [&nav] { nav.pop(); });
    return button;
}

} // namespace

GlassLetterExpiredScreen::GlassLetterExpiredScreen(NavigatorModel &nav, QWidget *parent) : QWidget(parent)
{
    setAccessibleName(lt::letterFaded());
    // The border colour at 40% opacity draws the faded envelope.
    QColor faded = veltoColors().border;
    faded.setAlphaF(0.4);
    glassEndPage(this, nav, true, new EnvelopeIcon(faded, this), lt::letterFaded(), lt::noAnswerButNew(),
                 lt::writeNewLetter(), "outlined", [&nav] { nav.replace(QStringLiteral("/openchat/letter/compose")); });
}

GlassLetterEmptyScreen::GlassLetterEmptyScreen(NavigatorModel &nav, QWidget *parent) : QWidget(parent)
{
    setAccessibleName(lt::noLetterYet());
    glassEndPage(this, nav, false, new BobbingEnvelope(veltoColors().border, 1.0, this), lt::noLetterYet(),
                 lt::firstLetter(), lt::writeLetter(), "filled",
                 [&nav] { nav.push(QStringLiteral("/openchat/letter/compose")); });
}

} // namespace velto
