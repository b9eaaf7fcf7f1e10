/*
 * Implements the service-consent step: two legal documents in tabs above a footer with consent
 * rows, an under-14 question and Continue. A required row stays disabled until its document has
 * been scrolled to the end; onScroll and checkAllFit track this in m_read. Taps never set a row or
 * an age button directly. They write to the OnboardingNotifier, whose changed signal re-runs
 * render(), and render() copies the state back into the widgets. Answering yes to the age question
 * also pushes the guardian-consent page. Continue calls proceedFromConsent and then navigates to
 * the passkey route.
 */
#include "onboarding/ui/legal_consent_screen.h"

#include "onboarding/legal_documents.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/ui/guardian_consent_screen.h"
#include "onboarding/ui/onboarding_widgets.h"
#include "router/navigator_model.h"
#include "ui/l10n/korean_particles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace {

const QString kPasskeyRoute = QStringLiteral("/onboarding/passkey");

// A document: its lines in a scrollable column with a 16 px inset.
QScrollArea *documentView(const QString &text, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // Resizable so the content follows the viewport width and the text wraps. Focusable so the
    // document can be scrolled with the keyboard.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::StrongFocus);
    auto *content = new QWidget(scroll);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    auto *label = styledLabel(content, VeltoTextStyles::bodySm(), textSecondaryColor);
    label->setObjectName(QStringLiteral("legalText"));
    label->setText(text);
    label->setAccessibleName(text);
    // The text is selectable by mouse only.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(label);
    // The stretch keeps a short document at the top of the viewport.
    v->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// --- consent row ----------------------------------------------------------------------

ConsentRow::ConsentRow(const QString &korean, const QString &english, bool required, QWidget *parent)
    : QWidget(parent), m_row(new CheckRow(korean, english, this))
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(m_row, 1);
    // A required row gets a tag appended to the row's own layout, and the tag's text becomes the
    // checkbox's accessible description.
    if (required) {
        auto *tag = styledLabel(m_row, VeltoTextStyles::labelSm(), textSecondaryColor);
        tag->setObjectName(QStringLiteral("requiredTag"));
        tag->setWordWrap(false);
        setTextPair(tag, QStringLiteral("필수"), QStringLiteral("Required"));
        m_row->layout()->addWidget(tag);
        m_row->checkBox()->setAccessibleDescription(tag->text());
    } else {
        // An optional consent reads quieter than the required ones.
        onThemeChanged(m_row->label(),
                       [this] { styleLabel(m_row->label(), VeltoTextStyles::bodyMd(), veltoColors().textSecondary); });
    }
    // A row tap asks for the opposite of the current value without flipping the box itself.
    // render() sets the box once the notifier has stored the value. A disabled row emits nothing.
    connect(m_row, &CheckRow::rowTapped, this, [this] {
        if (m_enabled)
            emit changed(!value());
    });
    // A direct toggle of the box reports its new state the same way.
    connect(m_row, &CheckRow::boxToggled, this, [this](bool on) {
        if (m_enabled)
            emit changed(on);
    });
}

QCheckBox *ConsentRow::checkBox() const { return m_row->checkBox(); }
bool ConsentRow::value() const { return m_row->checkBox()->isChecked(); }
void ConsentRow::setValue(bool value) { m_row->setChecked(value); }

void ConsentRow::setRowEnabled(bool enabled)
{
    // Returns only when the state is unchanged and an effect already exists. The first call
    // therefore always installs the fade, even when enabled matches the initial value.
    if (m_enabled == enabled && graphicsEffect())
        return;
    m_enabled = enabled;
    m_row->setEnabled(enabled);
    // Each state change installs a new opacity effect: 1.0 when enabled, 0.45 when disabled.
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(enabled ? 1.0 : 0.45);
    setGraphicsEffect(fade);
}

// --- age toggle -----------------------------------------------------------------------

AgeToggleButton::AgeToggleButton(const QString &korean, const QString &english, QWidget *parent)
    : QWidget(parent), m_button(new QPushButton(this))
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(m_button);
    m_button->setCheckable(true);
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_button->setAutoDefault(false);
    m_button->setCursor(Qt::PointingHandCursor);
    setTextPair(m_button, korean, english);
    // A checkable button flips itself on click. Resetting it to m_selected leaves the shown state
    // under setSelected's control, and tapped lets the screen update the notifier.
    connect(m_button, &QPushButton::clicked, this, [this] {
        m_button->setChecked(m_selected); // the state decides, not the click
        emit tapped();
    });
    onThemeChanged(this, [this] { restyle(); });
}

void AgeToggleButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_button->setChecked(selected);
    restyle();
}

void AgeToggleButton::restyle()
{
    const VeltoColors &c = veltoColors();
    const QFont font = VeltoTextStyles::labelSm().font();
    m_button->setFont(font);
    // Selected: fill and border in the primary text colour, with text in the background colour.
    // Unselected: transparent fill, the theme border and secondary text.
    const QColor fill = m_selected ? c.textPrimary : QColor(Qt::transparent);
    const QColor border = m_selected ? c.textPrimary : c.border;
    const QColor text = m_selected ? c.background : c.textSecondary;
    // HexArgb keeps the alpha channel, so the transparent fill stays transparent in the
    // stylesheet. On focus, the border becomes 2 px in the accent colour.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %3;"
                                           " border-radius: 12px; padding: 4px 12px; min-height: 0; }"
                                           "QPushButton:focus { border: 2px solid %4; }")
                                .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                     text.name(QColor::HexArgb), c.accent.name(QColor::HexArgb)));
}

// --- screen ---------------------------------------------------------------------------

LegalConsentScreen::LegalConsentScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_onboarding(onboardingProvider(container)),
      m_tabs(new QTabWidget(this)), m_terms(new ConsentRow(QStringLiteral("서비스 이용약관에 동의합니다"),
                                                           QStringLiteral("I agree to the Terms of Service"), true)),
      m_privacy(new ConsentRow(QStringLiteral("개인정보 수집·이용에 동의합니다"),
                               QStringLiteral("I agree to the collection and use of my personal information"), true)),
      m_marketing(new ConsentRow(QStringLiteral("마케팅/이메일 수신 동의 (선택)"),
                                 QStringLiteral("Marketing / email consent (optional)"), false)),
      m_no(new AgeToggleButton(QStringLiteral("아니요"), QStringLiteral("No"))),
      m_yes(new AgeToggleButton(QStringLiteral("네"), QStringLiteral("Yes"))), m_continue(new QPushButton)
{
    setObjectName(QStringLiteral("LegalConsentScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new OnboardingAppBar(QStringLiteral("서비스 동의"), QStringLiteral("Consent")));

    // The web origin from the settings is passed into both document texts.
    const QString web = container.settings().webOrigin;
    m_scroll[0] = documentView(legalDocumentText(LegalDocument::termsOfService, web), m_tabs);
    m_scroll[1] = documentView(legalDocumentText(LegalDocument::privacyPolicy, web), m_tabs);
    m_scroll[0]->setObjectName(QStringLiteral("termsDocument"));
    m_scroll[1]->setObjectName(QStringLiteral("privacyDocument"));
    markAccessibleDocument(m_scroll[0], QStringLiteral("서비스 이용약관"));
    markAccessibleDocument(m_scroll[1], QStringLiteral("개인정보 처리방침"));
    // The tab titles are not set with setTextPair, so changeEvent sets them again on a language
    // change.
    m_tabs->addTab(m_scroll[0], koEn(QStringLiteral("서비스 이용약관"), QStringLiteral("Terms of Service")));
    m_tabs->addTab(m_scroll[1], koEn(QStringLiteral("개인정보 처리방침"), QStringLiteral("Privacy Policy")));
    m_tabs->tabBar()->setExpanding(true);
    m_tabs->setDocumentMode(true);
    outer->addWidget(m_tabs, 1);
    for (int i = 0; i < 2; ++i)
        connect(m_scroll[size_t(i)]->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, i] { onScroll(i); });
    // A tab switch defers checkAllFit to the next event-loop turn, so the newly current document
    // is judged after it is shown.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this] { QTimer::singleShot(0, this, &LegalConsentScreen::checkAllFit); });

    // The footer.
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("consentFooter"));
    footer->setAutoFillBackground(true);
    auto *fv = new QVBoxLayout(footer);
    fv->setContentsMargins(16, 12, 16, 24);
    fv->setSpacing(0);
    fv->addWidget(m_terms);
    fv->addWidget(m_privacy);
    auto *divider = new QFrame(footer);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    fv->addWidget(divider);
    fv->addSpacing(12);
    auto *note = styledLabel(footer, VeltoTextStyles::bodyXs(), textTertiaryColor);
    setTextPair(note,
                QStringLiteral("선택 사항 — 동의하지 않아도 ") +
                    withKoreanParticle(kProductName, KoreanParticle::Object) +
                    QStringLiteral(" 완전하게 사용할 수 있습니다."),
                QStringLiteral("Optional — you can use VELTO fully without agreeing."));
    fv->addWidget(note);
    fv->addSpacing(4);
    fv->addWidget(m_marketing);
    fv->addSpacing(12);
    auto *ageRow = new QHBoxLayout;
    ageRow->setSpacing(8);
    auto *question = styledLabel(footer, VeltoTextStyles::bodySm(), textSecondaryColor);
    setTextPair(question, QStringLiteral("만 14세 미만이신가요?"), QStringLiteral("Are you under 14?"));
    ageRow->addWidget(question, 1);
    ageRow->addWidget(m_no);
    ageRow->addWidget(m_yes);
    // Both age buttons carry the question as their accessible description, since their own texts
    // are only yes and no.
    m_no->button()->setAccessibleDescription(question->text());
    m_yes->button()->setAccessibleDescription(question->text());
    fv->addLayout(ageRow);
    fv->addSpacing(16);
    m_continue->setObjectName(QStringLiteral("consentContinue"));
    setButtonVariant(m_continue, "filled");
    m_continue->setFocusPolicy(Qt::StrongFocus);
    m_continue->setAutoDefault(false);
    setTextPair(m_continue, QStringLiteral("계속하기"), QStringLiteral("Continue"));
    fv->addWidget(m_continue);
    outer->addWidget(footer);

    // Row changes only write to the notifier; the rows follow through render().
    connect(m_terms, &ConsentRow::changed, this, [this](bool v) { m_onboarding.setConsentTerms(v); });
    connect(m_privacy, &ConsentRow::changed, this, [this](bool v) { m_onboarding.setConsentPrivacy(v); });
    connect(m_marketing, &ConsentRow::changed, this, [this](bool v) { m_onboarding.setConsentMarketing(v); });
    // "No" only clears the minor flag and leaves the guardian consent state as it is.
    connect(m_no, &AgeToggleButton::tapped, this, [this] { m_onboarding.setIsMinor(false); });
    // "Yes" sets the minor flag before pushing the guardian page, so Continue stays disabled until
    // that page grants consent.
    connect(m_yes, &AgeToggleButton::tapped, this, [this] {
        m_onboarding.setIsMinor(true);
        openGuardianConsent();
    });
    // The notifier is told before navigating. The button is enabled only when render()'s condition
    // holds.
    connect(m_continue, &QPushButton::clicked, this, [this] {
        m_onboarding.proceedFromConsent();
        m_nav.go(kPasskeyRoute);
    });
    // Every notifier change re-renders this screen, including the grant recorded by the guardian
    // page.
    connect(&m_onboarding, &ChangeNotifier::changed, this, &LegalConsentScreen::render);

    onThemeChanged(this, [this, footer, divider] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        QPalette fp = footer->palette();
        fp.setColor(QPalette::Window, c.surface);
        footer->setPalette(fp);
        // The footer's top border uses a selector on its object name so that child widgets do not
        // pick it up.
        footer->setStyleSheet(
            QStringLiteral("QWidget#consentFooter { border-top: 1px solid %1; }").arg(c.border.name()));
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(c.border.name()));
    });
    // In the first render nothing has been read yet, so both required rows start disabled.
    render();
}

void LegalConsentScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only the first show schedules checkAllFit; after that, scroll and tab signals keep m_read
    // current.
    if (m_firstShown)
        return;
    m_firstShown = true;
    QTimer::singleShot(0, this, &LegalConsentScreen::checkAllFit);
}

void LegalConsentScreen::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        retranslateTextPairs(this);
        m_tabs->setTabText(0, koEn(QStringLiteral("서비스 이용약관"), QStringLiteral("Terms of Service")));
        m_tabs->setTabText(1, koEn(QStringLiteral("개인정보 처리방침"), QStringLiteral("Privacy Policy")));
    }
    QWidget::changeEvent(e);
}

void LegalConsentScreen::onScroll(int index)
{
    QScrollArea *scroll = m_scroll[size_t(index)];
    // A tab that was never laid out has no extent yet: nothing can be read there.
    if (!scroll->isVisible())
        return;
    // A document counts as read once its bar is within kReadSlackPx of the maximum. A document
    // that fits has maximum 0, so value 0 passes at once; with maximum 1000, any value from 1000 −
    // kReadSlackPx on counts. m_read is never cleared, and render() runs only on the first
    // transition.
    const QScrollBar *bar = scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - kReadSlackPx && !m_read[size_t(index)]) {
        m_read[size_t(index)] = true;
        render();
    }
}

void LegalConsentScreen::checkAllFit()
{
    // The documents' extents must be final before "fits without scrolling" is judged.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Both tabs are checked. The hidden one returns early in onScroll and is judged again when it
    // becomes current.
    onScroll(0);
    onScroll(1);
}

void LegalConsentScreen::render()
{
    const OnboardingState &s = m_onboarding.state();
    // Values mirror the notifier and enabled states mirror m_read. Marketing has no document, so
    // it is always enabled.
    m_terms->setValue(s.consentTerms);
    m_terms->setRowEnabled(m_read[0]);
    m_privacy->setValue(s.consentPrivacy);
    m_privacy->setRowEnabled(m_read[1]);
    m_marketing->setValue(s.consentMarketing);
    m_marketing->setRowEnabled(true);
    // Exactly one age button is selected: "No" whenever isMinor is false.
    m_no->setSelected(!s.isMinor);
    m_yes->setSelected(s.isMinor);
    // Example: with both consents given and isMinor true, Continue stays disabled until
    // guardianConsentGranted turns true. With isMinor false, the guardian flag is ignored.
    m_continue->setEnabled(s.consentTerms && s.consentPrivacy && (!s.isMinor || s.guardianConsentGranted));
}

// Pushes the guardian page over this screen and keeps its key in m_guardianPage.
void LegalConsentScreen::openGuardianConsent()
{
    // Every "네" opens the page again, also with a consent already granted.
    m_guardianPage = GuardianConsentScreen::push(m_c, m_nav);
}

} // namespace velto
