/*
 * Builds the transparency report page, plus the pieces it shares with the trust panel: a heading
 * label, a rounded card frame that can be emptied and refilled, a stamp-to-date helper, and the
 * text and tone each canary signature state reads as. The screen reads three async providers
 * through ProviderWatch objects: the canary statement, its signature state and the report. Each
 * provider's change signal clears and rebuilds one card; the canary card rebuilds on either of the
 * first two. Both cards are filled once in the constructor, so neither starts empty.
 */
#include "profile/ui/transparency_report_screen.h"

#include "foundation/foundation_providers.h"
#include "profile/profile_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_widgets.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

QLabel *transparencyHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Styling runs inside the theme callback, so colour and font are set again whenever the theme
    // changes. The letter spacing is applied to the font after styleLabel has run.
    onThemeChanged(label, [label] {
        styleLabel(label, VeltoTextStyles::labelLg(), veltoColors().accentText);
        QFont f = label->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        label->setFont(f);
    });
    label->setAccessibleName(text);
    return label;
}

TransparencyFrame::TransparencyFrame(QWidget *parent, bool bordered)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_bordered(bordered)
{
    // Cards get a 12 px inset on every side and 6 px between the rows that the renders add to the
    // column.
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(6);
}

void TransparencyFrame::setWarning(bool warning)
{
    m_warning = warning;
    update();
}

void TransparencyFrame::clear()
{
    // Empties the column from the front until takeAt returns null. Widgets are hidden at once and
    // deleted later, so they leave the screen now but live until the event loop runs. The trust
    // panel's rowTexts skips labels in this hidden state. A nested layout's own widgets go the
    // same way, and since that item is the layout itself, deleting the item deletes the layout.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (inner->widget()) {
                    inner->widget()->hide();
                    inner->widget()->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
}

void TransparencyFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border is muted text at 25 % alpha. A warning swaps in the caution colour and also draws
    // a border on a frame built without one.
    QColor border = veltoColors().textTertiary;
    border.setAlphaF(0.25);
    if (m_warning)
        border = veltoColors().caution;
    p.setPen(m_bordered || m_warning ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(veltoColors().surface);
    // The rectangle is inset by half a pixel so the 1 px pen falls on whole pixels inside the
    // widget instead of being cut at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QString stampDate(const std::optional<QString> &stamp)
{
    if (!stamp)
        return QStringLiteral("—");
    // Keeps the first 10 characters, the date part of an ISO-style stamp. Shorter texts come back
    // whole.
    return stamp->size() >= 10 ? stamp->left(10) : *stamp;
}

SignatureLook reportSignatureLook(const AsyncValue<CanarySignatureState> &state)
{
    using T = SignatureLook::Tone;
    // Loading and error are handled first, because only a held value can be read through
    // *state.value.
    if (state.isLoading())
        return {ptext::signatureChecking, T::Muted};
    if (state.hasError())
        return {ptext::signatureUncheckable, T::Muted};
    switch (*state.value) {
    case CanarySignatureState::Pinned:
        return {ptext::signaturePinned, T::Positive};
    case CanarySignatureState::Unpinned:
        // A key the statement brings itself proves nothing about its author.
        return {ptext::signatureNoKey, T::Muted};
    case CanarySignatureState::Failed:
        return {ptext::signatureFailed, T::Warning};
    // Absent leaves the switch and reaches the muted absent text below, as does any value the
    // switch does not list.
    case CanarySignatureState::Absent:
        break;
    }
    return {ptext::signatureAbsent, T::Muted};
}

SignatureLook panelSignatureLook(const AsyncValue<CanarySignatureState> &state)
{
    SignatureLook look = reportSignatureLook(state);
    // Only Pinned changes here: it gets a shorter text for the panel's row, and its tone stays
    // Positive.
    if (state.hasValue() && *state.value == CanarySignatureState::Pinned)
        look.text = ptext::signatureVerifiedShort;
    return look;
}

namespace {

// Maps a tone to a theme colour. Muted, and any value not listed, use tertiary text.
QColor toneColor(SignatureLook::Tone tone)
{
    switch (tone) {
    case SignatureLook::Tone::Positive:
        return veltoColors().success;
    case SignatureLook::Tone::Warning:
        return veltoColors().caution;
    case SignatureLook::Tone::Muted:
        break;
    }
    return veltoColors().textTertiary;
}

// Picks the icon for a signature state: an hourglass while loading, a warning for a failed
// signature, a verified mark for a pinned one. An error, Unpinned and Absent all show a question
// mark.
VeltoGlyph toneIcon(const AsyncValue<CanarySignatureState> &state)
{
    if (state.isLoading())
        return VeltoGlyph::Hourglass;
    if (state.hasError())
        return VeltoGlyph::Question;
    switch (*state.value) {
    case CanarySignatureState::Pinned:
        return VeltoGlyph::VerifiedUser;
    case CanarySignatureState::Failed:
        return VeltoGlyph::Warning;
    default:
        return VeltoGlyph::Question;
    }
}

// Builds one key and value row. The key is fixed at 44 px so values in stacked rows line up. An
// unsigned field gets a caution-coloured mark after its value.
QWidget *keyValue(const QString &key, const QString &value, bool signedValue, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    QLabel *k = themedLabel(key, row, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary);
    k->setFixedWidth(44);
    h->addWidget(k);
    h->addWidget(themedLabel(value, row, VeltoTextStyles::bodySm(), &VeltoColors::textPrimary), 1);
    if (!signedValue)
        h->addWidget(themedLabel(ptext::unsignedMark, row, VeltoTextStyles::labelSm(), &VeltoColors::caution));
    return row;
}

} // namespace

TransparencyReportScreen::TransparencyReportScreen(AppContainer &container, std::function<void()> onBack,
                                                   QWidget *parent)
    : QWidget(parent), m_c(container)
{
    setObjectName(QStringLiteral("TransparencyReportScreen"));
    // The providers are fetched here only to connect to their change signals. The renders read
    // values through the watches, which are built from the same keys.
    AsyncProvider<CanaryStatement> &canary = canaryProvider(m_c);
    AsyncProvider<CanarySignatureState> &signature = canarySignatureProvider(m_c);
    AsyncProvider<TransparencyReport> &report = transparencyProvider(m_c);
    m_canaryWatch = std::make_unique<ProviderWatch<AsyncProvider<CanaryStatement>>>(m_c, canaryProviderKey);
    m_signatureWatch =
        std::make_unique<ProviderWatch<AsyncProvider<CanarySignatureState>>>(m_c, canarySignatureProviderKey);
    m_reportWatch = std::make_unique<ProviderWatch<AsyncProvider<TransparencyReport>>>(m_c, transparencyProviderKey);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(this, ptext::reportTitle, std::move(onBack)));
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 10);
    outer->addWidget(body.scroll, 1);
    body.column->addWidget(transparencyHeading(ptext::canaryHeading, body.content));
    m_canary = new TransparencyFrame(body.content);
    m_canary->setObjectName(QStringLiteral("canaryCard"));
    body.column->addWidget(m_canary);
    body.column->addSpacing(8);
    body.column->addWidget(transparencyHeading(ptext::statsHeading, body.content));
    m_stats = new TransparencyFrame(body.content);
    m_stats->setObjectName(QStringLiteral("statsCard"));
    body.column->addWidget(m_stats);
    body.column->addSpacing(8);
    body.column->addWidget(
        themedLabel(ptext::reportFootnote, body.content, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
    body.column->addStretch(1);
    // The body is captured by value. Its scroll area is what receives the muted page background on
    // each theme change.
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().surfaceMuted); });

    // renderCanary listens to both the statement provider and the signature provider, because the
    // card shows both.
    connect(&canary, &ChangeNotifier::changed, this, &TransparencyReportScreen::renderCanary);
    connect(&signature, &ChangeNotifier::changed, this, &TransparencyReportScreen::renderCanary);
    connect(&report, &ChangeNotifier::changed, this, &TransparencyReportScreen::renderStats);
    // Fills both cards once, so they show the providers' current state before any change is
    // signalled.
    renderCanary();
    renderStats();
}

TransparencyReportScreen::~TransparencyReportScreen() = default;

void TransparencyReportScreen::renderCanary()
{
    // Every render starts from an empty frame. Labels are parented to the card and then placed in
    // its column.
    m_canary->clear();
    QVBoxLayout *v = m_canary->column();
    const AsyncValue<CanaryStatement> &value = m_canaryWatch->get()->value();
    auto muted = [this](const QString &text) {
        return themedLabel(text, m_canary, VeltoTextStyles::bodyMd(), &VeltoColors::textTertiary);
    };
    // Loading and error each show one muted line and stop there.
    if (value.isLoading()) {
        v->addWidget(muted(ptext::canaryLoading));
        return;
    }
    if (value.hasError()) {
        v->addWidget(muted(ptext::canaryFailed));
        return;
    }
    const CanaryStatement &s = *value.value;
    // An unpublished canary shows the provider's note, or a default text when the note is empty,
    // and nothing else.
    if (!s.published) {
        v->addWidget(themedLabel(s.note.isEmpty() ? ptext::canaryUnpublished : s.note, m_canary,
                                 VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
        return;
    }
    // Records which fields the signature covers; these decide the unsigned marks below.
    const CanarySignedFields signedFields = canarySignedFields(s);
    QLabel *statement =
        themedLabel(s.statement.value_or(QString()), m_canary, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    statement->setObjectName(QStringLiteral("canaryStatement"));
    v->addWidget(statement);
    // The mark appears only for a statement that is present but not covered. An absent statement
    // gets an empty label and no mark.
    if (s.statement && !signedFields.statement) {
        QLabel *mark = themedLabel(ptext::unsignedMark, m_canary, VeltoTextStyles::labelSm(), &VeltoColors::caution);
        mark->setObjectName(QStringLiteral("statementUnsigned"));
        v->addWidget(mark);
    }
    // A missing date counts as signed here, so it shows "—" with no unsigned mark. A present date
    // is marked unless the signature covers it.
    v->addWidget(
        keyValue(ptext::effective, stampDate(s.effectiveAt), !s.effectiveAt || signedFields.effectiveAt, m_canary));
    v->addWidget(keyValue(ptext::expiry, stampDate(s.expiryAt), !s.expiryAt || signedFields.expiryAt, m_canary));
    // Standing is judged against the clock provider's current UTC time. Expired and
    // NotYetEffective each get their own note; any other standing that is not current reads as
    // undated.
    const CanaryStanding standing = canaryStanding(s, clockProvider(m_c)->nowUtc());
    if (standing != CanaryStanding::Current) {
        const QString text = standing == CanaryStanding::Expired           ? ptext::canaryExpired
                             : standing == CanaryStanding::NotYetEffective ? ptext::canaryNotYet
                                                                           : ptext::canaryUndated;
        QLabel *note = themedLabel(text, m_canary, VeltoTextStyles::bodySm(), &VeltoColors::caution);
        note->setObjectName(QStringLiteral("canaryStanding"));
        v->addWidget(note);
    }
    const AsyncValue<CanarySignatureState> &sig = m_signatureWatch->get()->value();
    // Icon, colour and text all come from the same signature state. The tone is copied out so the
    // icon's colour function captures only that value.
    const SignatureLook look = reportSignatureLook(sig);
    auto *line = new QWidget(m_canary);
    line->setObjectName(QStringLiteral("signatureLine"));
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 4, 0, 0);
    const SignatureLook::Tone tone = look.tone;
    h->addWidget(new IconView(
        toneIcon(sig), 16, [tone] { return toneColor(tone); }, line));
    QLabel *text = new QLabel(look.text, line);
    text->setObjectName(QStringLiteral("signatureText"));
    text->setWordWrap(true);
    // The text is styled directly with the tone's colour at render time. The next render,
    // triggered by any provider change, picks the colour again.
    styleLabel(text, VeltoTextStyles::bodySm(), toneColor(tone));
    h->addWidget(text, 1);
    v->addWidget(line);
}

void TransparencyReportScreen::renderStats()
{
    m_stats->clear();
    QVBoxLayout *v = m_stats->column();
    const AsyncValue<TransparencyReport> &value = m_reportWatch->get()->value();
    // Loading and error share one muted label, and isLoading picks its text.
    if (value.isLoading() || value.hasError()) {
        v->addWidget(themedLabel(value.isLoading() ? ptext::reportLoading : ptext::reportFailed, m_stats,
                                 VeltoTextStyles::bodyMd(), &VeltoColors::textTertiary));
        return;
    }
    const TransparencyReport &r = *value.value;
    // As with the canary, an unpublished report shows its note or a default text, and nothing
    // more.
    if (!r.published) {
        v->addWidget(themedLabel(r.note.isEmpty() ? ptext::reportUnpublished : r.note, m_stats,
                                 VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
        return;
    }
    // The period line appears only when the report carries a period.
    if (r.period)
        v->addWidget(themedLabel(ptext::periodPrefix + *r.period, m_stats, VeltoTextStyles::bodySm(),
                                 &VeltoColors::textTertiary));
    // A missing count shows as "—" rather than 0, so an unknown count and a count of none stay
    // distinct.
    auto count = [](const std::optional<qint64> &n) { return n ? QString::number(*n) : QStringLiteral("—"); };
    const QList<std::pair<QString, QString>> rows{{ptext::govRequests, count(r.governmentRequests)},
                                                  {ptext::disclosures, count(r.dataDisclosures)},
                                                  {ptext::accountsAffected, count(r.accountsAffected)}};
    // Each row puts its label on the left, taking the stretch, and its number on the right in the
    // accent title style.
    for (const auto &[label, value] : rows) {
        auto *row = new QWidget(m_stats);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->addWidget(themedLabel(label, row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary), 1);
        QLabel *n = themedLabel(value, row, VeltoTextStyles::titleSm(), &VeltoColors::accentText);
        n->setObjectName(QStringLiteral("statValue"));
        h->addWidget(n);
        v->addWidget(row);
    }
}

} // namespace velto
