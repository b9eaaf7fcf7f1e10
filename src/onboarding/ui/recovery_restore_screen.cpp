/*
 * Shows the restore-from-recovery-phrase step: a text field for the 12 words, notices for a wrong
 * count, a held-back restore and a restored state, and a Restore button with an in-button progress
 * indicator. A single RestoreStatus in m_status drives it all: setStatus stores the status, calls
 * render to set notice visibility and button state, and, when the status changes, announces the
 * newly shown notice to assistive technology. submit only counts the words: any count other than
 * 12 gives invalid, and 12 passes through verifying to gated. Any edit returns invalid, gated or
 * restored to entry, and the typed phrase is cleared when the screen is destroyed.
 */
#include "onboarding/ui/recovery_restore_screen.h"

#include "onboarding/ui/onboarding_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/widget_support.h"
#include "ui/widgets/scroll_column.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// Used by back when the navigator has nothing to pop.
const QString kWelcomeRoute = QStringLiteral("/onboarding/welcome");
// The exact word count that submit accepts; 11 or 13 words both give the invalid notice.
constexpr int kPhraseWords = 12;

// A notice that assistive technology announces when it appears.
QLabel *liveNotice(QWidget *parent, QColor (*color)())
{
    // Starts hidden; render shows it and setStatus then announces it.
    QLabel *l = styledLabel(parent, VeltoTextStyles::bodySm(), color);
    l->hide();
    return l;
}

void announce(QWidget *w)
{
    // An Alert event on the widget makes screen readers speak it when it appears.
    QAccessibleEvent e(w, QAccessible::Alert);
    QAccessible::updateAccessibility(&e);
}

} // namespace

QStringList restorePhraseWords(const QString &text)
{
    // Any white space, the ideographic space a Korean input method types included.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Trimmed, then split with empty parts skipped, e.g. "  a  b c " gives [a, b, c], so extra
    // spaces never change the count.
    return text.trimmed().split(whitespace, Qt::SkipEmptyParts);
}

RecoveryRestoreScreen::RecoveryRestoreScreen(AppContainer &, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_nav(navigator), m_field(new QPlainTextEdit), m_restore(new QPushButton),
      m_ring(new ProgressRing(18, 2))
{
    setObjectName(QStringLiteral("RecoveryRestoreScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new OnboardingAppBar(QStringLiteral("복구 구절로 복원"), QStringLiteral("Restore from recovery phrase"),
                                     OnboardingAppBar::Leading::Back, this);
    // backButton casts m_bar back to OnboardingAppBar to reach its leading button.
    m_bar = bar;
    outer->addWidget(bar);
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    outer->addWidget(body.scroll, 1);
    QWidget *content = body.content;
    QVBoxLayout *col = body.column;

    auto *heading = styledLabel(content, VeltoTextStyles::titleLg(), textPrimaryColor);
    setTextPair(heading, QStringLiteral("12개 한국어 단어를 입력하세요"), QStringLiteral("Enter your 12 Korean words"));
    col->addWidget(heading);
    auto *line = styledLabel(content, VeltoTextStyles::bodyMd(), textSecondaryColor);
    setTextPair(line, QStringLiteral("띄어쓰기로 구분해 순서대로 입력해요."),
                QStringLiteral("Separate them with spaces and enter them in order."));
    col->addWidget(line);

    auto *panelCol = new QWidget;
    auto *pv = new QVBoxLayout(panelCol);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(8);
    auto *brings = styledLabel(panelCol, VeltoTextStyles::bodyMd(), textPrimaryColor);
    setTextPair(brings, QStringLiteral("폰을 잃어도, 이 12개 단어로 계정과 연락은 새 폰에서 되살릴 수 있어요."),
                QStringLiteral("Even if you lose your phone, these 12 words bring your account and contacts back on a "
                               "new phone."));
    auto *notMoved = styledLabel(panelCol, VeltoTextStyles::bodySm(), cautionColor);
    setTextPair(notMoved, QStringLiteral("다만 이전 폰의 대화 기록과 사진은 이 기기로 옮겨지지 않아요."),
                QStringLiteral("But the conversation history and photos on your old phone won't move to this device."));
    pv->addWidget(brings);
    pv->addWidget(notMoved);
    // The two explanatory lines sit in a quiet card whose accessible text is both sentences
    // joined.
    auto *panel = new VeltoQuietCard(panelCol, QMargins(16, 16, 16, 16), {}, content);
    panel->setObjectName(QStringLiteral("restoreReassurance"));
    setAccessiblePair(panel,
                      QStringLiteral("폰을 잃어도, 이 12개 단어로 계정과 연락은 새 폰에서 되살릴 수 있어요. 다만 이전 "
                                     "폰의 대화 기록과 사진은 이 기기로 옮겨지지 않아요."),
                      QStringLiteral("Even if you lose your phone, these 12 words bring your account and contacts back "
                                     "on a new phone. But the conversation history and photos on your old phone won't "
                                     "move to this device."));
    col->addWidget(panel);

    m_field->setParent(content);
    m_field->setObjectName(QStringLiteral("restorePhrase"));
    // Tab moves focus on instead of inserting a tab, so the multi-line field can be left by
    // keyboard.
    m_field->setTabChangesFocus(true);
    // A secret: no suggestions, nothing learnt by the input method.
    m_field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_field->setPlaceholderText(koEn(QStringLiteral("단어1 단어2 단어3 …"), QStringLiteral("word1 word2 word3 …")));
    setAccessiblePair(m_field, QStringLiteral("복구 구절 12개 단어 입력"),
                      QStringLiteral("Recovery phrase: enter 12 words"));
    col->addWidget(m_field);

    m_invalid = liveNotice(content, cautionColor);
    m_invalid->setObjectName(QStringLiteral("restoreInvalid"));
    setTextPair(
        m_invalid, QStringLiteral("구절이 맞지 않아요. 12개 단어를 순서와 철자 그대로 다시 확인해 주세요."),
        QStringLiteral("The phrase doesn't match. Please recheck all 12 words in the exact order and spelling."));
    col->addWidget(m_invalid);
    // Shown when the phrase has the right form; it tells the user that restoring is not yet
    // available.
    m_gated = liveNotice(content, textSecondaryColor);
    m_gated->setObjectName(QStringLiteral("restoreGated"));
    setTextPair(m_gated,
                QStringLiteral("12개 단어로 계정을 되살리는 기능은 지금 마지막 준비 단계예요. 구절 형식은 확인했어요."),
                QStringLiteral("Bringing your account back from the 12 words is in its final preparation stage. Your "
                               "phrase format checked out."));
    col->addWidget(m_gated);
    // Two lines that are shown, hidden and announced together as the restored state.
    m_restored = new QWidget(content);
    auto *rv = new QVBoxLayout(m_restored);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *back = styledLabel(m_restored, VeltoTextStyles::bodyMd(), textPrimaryColor);
    setTextPair(back, QStringLiteral("돌아왔어요. 계정이 이 기기에 다시 연결됐어요."),
                QStringLiteral("You're back. Your account is reconnected on this device."));
    auto *noCarry = styledLabel(m_restored, VeltoTextStyles::bodySm(), textSecondaryColor);
    setTextPair(noCarry, QStringLiteral("이전 폰의 대화와 사진은 옮겨지지 않아요."),
                QStringLiteral("The conversations and photos from your old phone don't carry over."));
    rv->addWidget(back);
    rv->addWidget(noCarry);
    m_restored->hide();
    col->addWidget(m_restored);

    m_restore->setParent(content);
    m_restore->setObjectName(QStringLiteral("restoreSubmit"));
    setButtonVariant(m_restore, "filled");
    m_restore->setFocusPolicy(Qt::StrongFocus);
    m_restore->setAutoDefault(false);
    setTextPair(m_restore, QStringLiteral("복원하기"), QStringLiteral("Restore"));
    // The ring and the checking label are laid out inside the button itself, centred, and take the
    // place of its text while verifying.
    auto *inButton = new QHBoxLayout(m_restore);
    inButton->setContentsMargins(0, 0, 0, 0);
    m_ring->setParent(m_restore);
    // Both start hidden; render shows at most one of them, the ring normally and the text when
    // animations are disabled.
    m_ring->hide();
    m_checking = new QLabel(m_restore);
    m_checking->setText(koEn(QStringLiteral("확인 중…"), QStringLiteral("Checking…")));
    m_checking->hide();
    inButton->addWidget(m_ring, 0, Qt::AlignCenter);
    inButton->addWidget(m_checking, 0, Qt::AlignCenter);
    col->addWidget(m_restore);
    col->addStretch(1);

    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        // Editing after any outcome returns to entry so that old notices vanish; editing while
        // verifying leaves the status alone.
        if (m_status == RestoreStatus::invalid || m_status == RestoreStatus::gated ||
            m_status == RestoreStatus::restored)
            setStatus(RestoreStatus::entry);
    });
    connect(m_restore, &QPushButton::clicked, this, &RecoveryRestoreScreen::submit);
    connect(bar->leadingButton(), &QPushButton::clicked, this, &RecoveryRestoreScreen::back);
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        // Up to four lines of the phrase are in view.
        const QFontMetrics fm(m_field->font());
        // E.g. with a line spacing of 20 and a document margin of 4: 20 * 4 + 8 + 8 = 96 px
        // maximum height; it is recomputed here because the font can change with the theme.
        m_field->setMaximumHeight(fm.lineSpacing() * 4 + 2 * int(m_field->document()->documentMargin()) + 8);
        m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 12px; border: none; }")
                                   .arg(c.surfaceInset.name()));
    });
    render();
}

RecoveryRestoreScreen::~RecoveryRestoreScreen()
{
    // The typed phrase goes with the screen: its text and its undo history.
    m_field->setUndoRedoEnabled(false);
    m_field->document()->clear();
}

QPushButton *RecoveryRestoreScreen::backButton() const
{
    return static_cast<OnboardingAppBar *>(m_bar)->leadingButton();
}

void RecoveryRestoreScreen::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        retranslateTextPairs(this);
        // The placeholder and the checking text are set with koEn, not setTextPair, so they are
        // retranslated here by hand.
        m_field->setPlaceholderText(koEn(QStringLiteral("단어1 단어2 단어3 …"), QStringLiteral("word1 word2 word3 …")));
        m_checking->setText(koEn(QStringLiteral("확인 중…"), QStringLiteral("Checking…")));
    }
    QWidget::changeEvent(e);
}

void RecoveryRestoreScreen::back()
{
    // When pop returns false there is nothing to go back to, so the welcome route is opened
    // instead.
    if (!m_nav.pop())
        m_nav.go(kWelcomeRoute);
}

void RecoveryRestoreScreen::submit()
{
    // No new check while verifying, and none once restored.
    if (m_status == RestoreStatus::verifying || m_status == RestoreStatus::restored)
        return;
    // Only the form is checked; the words are neither compared nor kept.
    const int count = int(restorePhraseWords(m_field->toPlainText()).size());
    if (count != kPhraseWords) {
        setStatus(RestoreStatus::invalid);
        return;
    }
    setStatus(RestoreStatus::verifying);
    // verifying is set and rendered, then replaced at once by gated, so only the gated notice is
    // announced; pressing Restore again on an unchanged phrase announces it again.
    setStatus(RestoreStatus::gated);
}

void RecoveryRestoreScreen::setStatus(RestoreStatus status)
{
    // changed is computed before storing, so repeating a status re-renders without a second
    // announcement: submitting an 11-word phrase twice announces only once.
    const bool changed = status != m_status;
    m_status = status;
    render();
    if (changed && status == RestoreStatus::invalid)
        announce(m_invalid);
    else if (changed && status == RestoreStatus::gated)
        announce(m_gated);
    else if (changed && status == RestoreStatus::restored)
        announce(m_restored);
}

void RecoveryRestoreScreen::render()
{
    const bool verifying = m_status == RestoreStatus::verifying;
    m_invalid->setVisible(m_status == RestoreStatus::invalid);
    m_gated->setVisible(m_status == RestoreStatus::gated);
    m_restored->setVisible(m_status == RestoreStatus::restored);
    // Restore is disabled while verifying and once restored; in entry, invalid and gated it stays
    // pressable.
    m_restore->setEnabled(!verifying && m_status != RestoreStatus::restored);
    // With reduced motion, the static "Checking…" text replaces the spinning ring.
    const bool reduced = animationsDisabled();
    m_ring->setVisible(verifying && !reduced);
    m_checking->setVisible(verifying && reduced);
    // The button's own text is emptied while verifying, so only the ring or the label inside it
    // shows.
    m_restore->setText(verifying ? QString() : koEn(QStringLiteral("복원하기"), QStringLiteral("Restore")));
}

} // namespace velto
