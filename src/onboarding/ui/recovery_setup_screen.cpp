/*
 * Onboarding step that shows the recovery phrase held in the onboarding state and helps the user
 * save it, by copying it with a secret hint or showing a QR code. It then asks the user to confirm
 * the phrase was saved and to type its first three words, which the keypair service checks before
 * onboarding moves to the profile step. The user may instead postpone through a bottom sheet that
 * argues against it. The constructor builds the blocks top to bottom and only then wires signals,
 * which refer to the built widgets. render() sets visibility from m_words, m_qrShown, m_saved,
 * m_verifying and m_busy; the word grid and QR are rebuilt only when the phrase in the state
 * changes.
 */
#include "onboarding/ui/recovery_setup_screen.h"

#include "core/core_providers.h"
#include "foundation/task_helper.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/ui/onboarding_widgets.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"
#include "ui/widgets/scroll_column.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// Both a confirmed phrase and a postponement continue to this route.
const QString kProfileRoute = QStringLiteral("/onboarding/profile");

// Uses the localized ordinal when localizations are loaded, else the Korean fallback; for example,
// 2 gives "2번째".
QString ordinal(int position)
{
    const AppLocalizations *l10n = AppLocalizations::current();
    return l10n ? l10n->onboardingRecoveryWordOrdinal(position) : QStringLiteral("%1번째").arg(position);
}

// A card holding a column, read by assistive technology as one unit.
VeltoQuietCard *card(QWidget *content, QWidget *parent)
{
    return new VeltoQuietCard(content, QMargins(16, 16, 16, 16), {}, parent);
}

// The postponement question's content; the sheet answers true for "later anyway".
QWidget *deferSheetContent()
{
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(0);
    auto *title = styledLabel(content, VeltoTextStyles::titleMd(), textPrimaryColor);
    setTextPair(title, QStringLiteral("복구 구절 없이 폰을 잃으면"),
                QStringLiteral("If you lose your phone without the recovery phrase"));
    v->addWidget(title);
    v->addSpacing(8);
    auto *body = styledLabel(content, VeltoTextStyles::bodyMd(), textSecondaryColor);
    setTextPair(body, QStringLiteral("이 계정을 되살릴 방법이 없어요. 지금 1분이면 12개 단어를 적어둘 수 있어요."),
                QStringLiteral("There'd be no way to bring this account back. It only takes a minute now to write "
                               "down the 12 words."));
    v->addWidget(body);
    v->addSpacing(20);
    auto *saveNow = new QPushButton(content);
    saveNow->setObjectName(QStringLiteral("deferSaveNow"));
    setButtonVariant(saveNow, "filled");
    saveNow->setFixedHeight(48);
    saveNow->setFocusPolicy(Qt::StrongFocus);
    saveNow->setAutoDefault(false);
    setTextPair(saveNow, QStringLiteral("지금 저장"), QStringLiteral("Save now"));
    v->addWidget(saveNow);
    v->addSpacing(8);
    auto *later = new QPushButton(content);
    later->setObjectName(QStringLiteral("deferLaterAnyway"));
    setButtonVariant(later, "text");
    later->setFixedHeight(48);
    later->setFocusPolicy(Qt::StrongFocus);
    later->setAutoDefault(false);
    setTextPair(later, QStringLiteral("그래도 나중에"), QStringLiteral("Later anyway"));
    // The quieter Later anyway button takes the tertiary text colour, set again on each theme
    // change.
    onThemeChanged(later, [later] {
        later->setFont(VeltoTextStyles::labelMd().font());
        later->setStyleSheet(QStringLiteral("color: %1;").arg(veltoColors().textTertiary.name()));
    });
    v->addWidget(later);
    const auto answer = [content](bool value) {
        for (QWidget *p = content->parentWidget(); p; p = p->parentWidget())
            if (auto *sheet = qobject_cast<VeltoBottomSheet *>(p)) {
                sheet->finish(value);
                return;
            }
    };
    QObject::connect(saveNow, &QPushButton::clicked, content, [answer] { answer(false); });
    QObject::connect(later, &QPushButton::clicked, content, [answer] { answer(true); });
    return content;
}

} // namespace

// Joins with one space, e.g. ["a", "b", "c"] gives "a b c"; the same text is copied to the
// clipboard and encoded into the QR code.
QString RecoverySetupScreen::phraseText(const QStringList &words) { return words.join(QLatin1Char(' ')); }

RecoverySetupScreen::RecoverySetupScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_onboarding(onboardingProvider(container))
{
    setObjectName(QStringLiteral("RecoverySetupScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new OnboardingAppBar(QStringLiteral("복구 구절"), QStringLiteral("Recovery phrase")));
    // Spacing is 0 because each block adds its own gaps.
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 0);
    outer->addWidget(body.scroll, 1);
    QWidget *content = body.content;
    QVBoxLayout *col = body.column;

    // The build order is the vertical order on screen. wireSignals runs last because it connects
    // the widgets the builders create and does the first rebuild and render.
    buildIntro(content, col);
    buildWordsBlock(content, col);
    buildSavedBlock(content, col);
    buildVerifyBlock(content, col);
    buildLater(content, col);
    wireSignals();
}

void RecoverySetupScreen::buildIntro(QWidget *content, QVBoxLayout *col)
{
    col->addWidget(new OnboardingProgressBar(2, 4, content));
    col->addSpacing(16);
    auto *title = styledLabel(content, VeltoTextStyles::titleLg(), textPrimaryColor);
    setTextPair(title, QStringLiteral("계정을 지키는 복구 구절"),
                QStringLiteral("The recovery phrase that keeps your account"));
    col->addWidget(title);
    col->addSpacing(8);
    auto *lead = styledLabel(content, VeltoTextStyles::bodyMd(), textSecondaryColor);
    setTextPair(lead, QStringLiteral("이 12개 단어가 당신 계정의 열쇠입니다."),
                QStringLiteral("These 12 words are the key to your account."));
    col->addWidget(lead);
    col->addSpacing(8);
    auto *warn = styledLabel(content, VeltoTextStyles::bodySm(), cautionColor);
    setTextPair(warn, QStringLiteral("잃어버리면 VELTO도 복구할 수 없습니다."),
                QStringLiteral("If you lose them, not even VELTO can recover it."));
    col->addWidget(warn);
    col->addSpacing(12);

    // What the phrase brings back, and what it does not.
    auto *explainCol = new QWidget;
    auto *ev = new QVBoxLayout(explainCol);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(8);
    auto *brings = styledLabel(explainCol, VeltoTextStyles::bodyMd(), textPrimaryColor);
    setTextPair(brings, QStringLiteral("폰을 잃어도, 이 12개 단어로 계정과 연락은 새 폰에서 되살릴 수 있어요."),
                QStringLiteral("Even if you lose your phone, these 12 words bring your account and contacts back on a "
                               "new phone."));
    auto *notMoved = styledLabel(explainCol, VeltoTextStyles::bodySm(), cautionColor);
    setTextPair(notMoved, QStringLiteral("다만 이전 폰의 대화 기록과 사진은 새 폰으로 옮겨지지 않아요."),
                QStringLiteral("But the conversation history and photos on your old phone won't move to the new one."));
    ev->addWidget(brings);
    ev->addWidget(notMoved);
    auto *explain = card(explainCol, content);
    explain->setObjectName(QStringLiteral("recoveryExplainCard"));
    // The card's accessible name joins both sentences so they are read as one unit.
    explain->setAccessibleName(brings->text() + QLatin1Char(' ') + notMoved->text());
    col->addWidget(explain);
    col->addSpacing(16);
}

void RecoverySetupScreen::buildWordsBlock(QWidget *content, QVBoxLayout *col)
{
    // The words, their buttons and the QR code.
    m_wordsBlock = new QWidget(content);
    auto *wb = new QVBoxLayout(m_wordsBlock);
    wb->setContentsMargins(0, 0, 0, 0);
    wb->setSpacing(0);
    // The grid starts empty; rebuildWords fills it with one cell per word.
    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(12);
    m_gridLayout->setVerticalSpacing(8);
    auto *gridCard = card(m_grid, m_wordsBlock);
    gridCard->setObjectName(QStringLiteral("recoveryWordGrid"));
    wb->addWidget(gridCard);
    wb->addSpacing(12);
    auto *how = styledLabel(m_wordsBlock, VeltoTextStyles::bodySm(), textSecondaryColor);
    setTextPair(how,
                QStringLiteral("저장 방법: 12개 단어를 순서대로 손으로 적어두거나 \"전체 복사\"로 비밀번호 관리자에 "
                               "보관하세요. 화면 캡처는 권장하지 않습니다."),
                QStringLiteral("How to save: write the 12 words down in order by hand, or use \"Copy all\" to store "
                               "them in a password manager. Screenshots aren't recommended."));
    wb->addWidget(how);
    wb->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Each button is made before its text is set: the name assistive technology
    // reads follows the text's language.
    m_copy = veltoButton(VeltoButtonKind::Outlined, QString(), m_wordsBlock);
    setTextPair(m_copy, QStringLiteral("전체 복사"), QStringLiteral("Copy all"));
    m_copy->setObjectName(QStringLiteral("recoveryCopy"));
    m_qrButton = veltoButton(VeltoButtonKind::Outlined, QString(), m_wordsBlock);
    setTextPair(m_qrButton, QStringLiteral("QR로 보기"), QStringLiteral("Show as QR"));
    m_qrButton->setObjectName(QStringLiteral("recoveryQr"));
    buttons->addWidget(m_copy, 1);
    buttons->addWidget(m_qrButton, 1);
    wb->addLayout(buttons);
    // Holds the QR card; rebuildWords replaces its contents and render() sets its visibility.
    m_qrCard = new QWidget(m_wordsBlock);
    auto *qv = new QVBoxLayout(m_qrCard);
    qv->setContentsMargins(0, 16, 0, 0);
    wb->addWidget(m_qrCard);
    col->addWidget(m_wordsBlock);
    // The ring stands in for the words block while the onboarding state has no phrase yet.
    m_wordsRing = new ProgressRing(28, 3, content);
    m_wordsRing->setAccessibleName(koEn(QStringLiteral("불러오는 중"), QStringLiteral("Loading")));
    col->addWidget(m_wordsRing, 0, Qt::AlignHCenter);
    col->addSpacing(16);
}

void RecoverySetupScreen::buildSavedBlock(QWidget *content, QVBoxLayout *col)
{
    // Saved, then the three-word check.
    m_savedBlock = new QWidget(content);
    auto *sb = new QVBoxLayout(m_savedBlock);
    sb->setContentsMargins(0, 0, 0, 0);
    sb->setSpacing(0);
    m_savedRow = new CheckRow(QStringLiteral("안전한 곳에 저장했습니다"),
                              QStringLiteral("I've saved it somewhere safe"), m_savedBlock);
    m_savedRow->setObjectName(QStringLiteral("recoverySaved"));
    sb->addWidget(m_savedRow);
    sb->addSpacing(16);
    // Enabled only while the saved box is ticked (see render).
    m_verifyButton = veltoButton(VeltoButtonKind::Filled, QString(), m_savedBlock);
    m_verifyButton->setObjectName(QStringLiteral("recoveryVerify"));
    setTextPair(m_verifyButton, QStringLiteral("확인하기"), QStringLiteral("Verify"));
    sb->addWidget(m_verifyButton);
    col->addWidget(m_savedBlock);
}

void RecoverySetupScreen::buildVerifyBlock(QWidget *content, QVBoxLayout *col)
{
    m_verifyBlock = new QWidget(content);
    auto *vb = new QVBoxLayout(m_verifyBlock);
    vb->setContentsMargins(0, 0, 0, 0);
    vb->setSpacing(0);
    auto *ask = styledLabel(m_verifyBlock, VeltoTextStyles::bodyMd(), textSecondaryColor);
    setTextPair(ask, QStringLiteral("복구 구절의 첫 3단어를 입력하세요."),
                QStringLiteral("Enter the first 3 words of your recovery phrase."));
    vb->addWidget(ask);
    vb->addSpacing(12);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(8);
    // Three fields for the first three words. Each placeholder and accessible name is the ordinal,
    // and Enter in any field runs verify().
    for (int i = 0; i < 3; ++i) {
        auto *f = new QLineEdit(m_verifyBlock);
        f->setObjectName(QStringLiteral("recoveryWord%1").arg(i + 1));
        f->setPlaceholderText(ordinal(i + 1));
        f->setAccessibleName(ordinal(i + 1));
        // The words are a secret: no suggestions, no learning by the input method.
        f->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        connect(f, &QLineEdit::returnPressed, this, &RecoverySetupScreen::verify);
        // m_fields keeps the fields in order, so the first entry verify() collects is the first
        // word.
        m_fields[size_t(i)] = f;
        fields->addWidget(f, 1);
    }
    vb->addLayout(fields);
    vb->addSpacing(16);
    // Disabled by render() while a check runs.
    m_confirm = veltoButton(VeltoButtonKind::Filled, QString(), m_verifyBlock);
    m_confirm->setObjectName(QStringLiteral("recoveryConfirm"));
    setTextPair(m_confirm, QStringLiteral("확인"), QStringLiteral("Confirm"));
    vb->addWidget(m_confirm);
    col->addWidget(m_verifyBlock);
}

void RecoverySetupScreen::buildLater(QWidget *content, QVBoxLayout *col)
{
    col->addSpacing(12);
    m_later = veltoButton(VeltoButtonKind::Text, QString(), content);
    m_later->setObjectName(QStringLiteral("recoveryLater"));
    setTextPair(m_later, QStringLiteral("나중에 하기"), QStringLiteral("Later"));
    col->addWidget(m_later, 0, Qt::AlignHCenter);
    col->addSpacing(24);
    col->addStretch(1);
}

void RecoverySetupScreen::wireSignals()
{
    connect(m_copy, &QPushButton::clicked, this, &RecoverySetupScreen::copyToClipboard);
    // Only toggles m_qrShown; render() shows or hides the card and swaps the button text.
    connect(m_qrButton, &QPushButton::clicked, this, [this] {
        m_qrShown = !m_qrShown;
        render();
    });
    // Tapping the row flips the flag, and ticking the box sets it to the box's state. Either way
    // m_saved stays the source of truth, and render() pushes it back into the row.
    connect(m_savedRow, &CheckRow::rowTapped, this, [this] {
        m_saved = !m_saved;
        render();
    });
    connect(m_savedRow, &CheckRow::boxToggled, this, [this](bool on) {
        m_saved = on;
        render();
    });
    // The check starts only after the saved box is ticked. It swaps the saved block for the three
    // fields and puts focus on the first one.
    connect(m_verifyButton, &QPushButton::clicked, this, [this] {
        if (!m_saved)
            return;
        m_verifying = true;
        render();
        m_fields[0]->setFocus();
    });
    connect(m_confirm, &QPushButton::clicked, this, &RecoverySetupScreen::verify);
    connect(m_later, &QPushButton::clicked, this, &RecoverySetupScreen::confirmDefer);
    // Rebuilds the grid and QR only when the phrase differs from the shown one, so unrelated
    // onboarding changes keep the existing widgets; an absent phrase compares as an empty list.
    connect(&m_onboarding, &ChangeNotifier::changed, this, [this] {
        if (m_onboarding.state().recoveryPhrase.value_or(QStringList()) != m_words)
            rebuildWords();
        render();
    });
    // Theme changes repaint the page background and redraw the copy and QR icons at the current
    // device pixel ratio.
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        const qreal dpr = devicePixelRatioF();
        m_copy->setIcon(QIcon(onboardingIcon(OnboardingIcon::Copy, 16, c.textPrimary, dpr)));
        m_qrButton->setIcon(QIcon(onboardingIcon(OnboardingIcon::Qr, 16, c.textPrimary, dpr)));
        m_later->setFont(VeltoTextStyles::labelMd().font());
        m_later->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
    });
    // First fill from whatever phrase the state already holds.
    rebuildWords();
    render();
}

RecoverySetupScreen::~RecoverySetupScreen()
{
    // The typed words go with the screen, undo history included.
    for (QLineEdit *f : m_fields)
        if (f)
            f->setText(QString());
}

// Returns the phrase as last rebuilt from the onboarding state, not a fresh read of it.
QStringList RecoverySetupScreen::shownWords() const { return m_words; }

// Empties the grid and the QR holder, deleting each widget as it is taken out, then rebuilds both
// from the phrase in the state. m_qr is reset first so it never points at a deleted view.
void RecoverySetupScreen::rebuildWords()
{
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    while (QLayoutItem *item = m_qrCard->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_qr = nullptr;
    m_words = m_onboarding.state().recoveryPhrase.value_or(QStringList());
    // Cells go three per row: word i lands at row i / 3, column i % 3. So the 8th word (i = 7)
    // sits at row 2, column 1, and twelve words fill four rows.
    for (int i = 0; i < m_words.size(); ++i) {
        auto *cell = new QWidget(m_grid);
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        auto *number = styledLabel(cell, VeltoTextStyles::labelSm(), textTertiaryColor);
        number->setWordWrap(false);
        number->setText(QStringLiteral("%1.").arg(i + 1));
        auto *word = styledLabel(cell, VeltoTextStyles::bodyMd(), textPrimaryColor);
        word->setWordWrap(false);
        word->setObjectName(QStringLiteral("recoveryWordCell"));
        word->setText(m_words[i]);
        word->setAccessibleName(QStringLiteral("%1. %2").arg(i + 1).arg(m_words[i]));
        h->addWidget(number);
        h->addWidget(word, 1);
        m_gridLayout->addWidget(cell, i / 3, i % 3);
    }
    // With no phrase, no QR is built and m_qr stays null.
    if (!m_words.isEmpty()) {
        // The code, in an inner box on the surface colour.
        m_qr = new QrCodeView(phraseText(m_words).toUtf8(),
                              QrCodeStyle{QrErrorLevel::L, 10, Qt::transparent, Qt::black}, 220);
        // The QR encodes the UTF-8 bytes of the space-joined phrase at error level L, drawn black
        // on transparent inside a 12 px inner margin.
        m_qr->setObjectName(QStringLiteral("recoveryQrCode"));
        m_qr->setAccessibleName(koEn(QStringLiteral("복구 구절 QR 코드"), QStringLiteral("Recovery phrase QR code")));
        auto *inner = new QWidget;
        inner->setObjectName(QStringLiteral("recoveryQrInner"));
        auto *iv = new QVBoxLayout(inner);
        iv->setContentsMargins(12, 12, 12, 12);
        iv->addWidget(m_qr, 0, Qt::AlignHCenter);
        auto *column = new QWidget;
        auto *cv = new QVBoxLayout(column);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(12);
        cv->addWidget(inner);
        auto *warning = styledLabel(column, VeltoTextStyles::bodySm(), cautionColor, Qt::AlignCenter);
        setTextPair(warning,
                    QStringLiteral("화면 캡처는 안전하지 않아요. 12개 단어를 손으로 적거나 \"전체 복사\"로 신뢰하는 "
                                   "비밀번호 관리자에 저장하세요."),
                    QStringLiteral("Screenshots aren't safe. Write the 12 words by hand, or use \"Copy all\" to save "
                                   "them in a password manager you trust."));
        cv->addWidget(warning);
        // The whole column is wrapped in a card and becomes the only item in the QR holder.
        m_qrCard->layout()->addWidget(card(column, m_qrCard));
    }
}

// The words block and the loading ring are mutually exclusive. The QR card needs both words and
// m_qrShown. The saved block and the verify block swap once m_verifying is set.
void RecoverySetupScreen::render()
{
    const bool hasWords = !m_words.isEmpty();
    m_wordsBlock->setVisible(hasWords);
    m_wordsRing->setVisible(!hasWords);
    m_qrCard->setVisible(hasWords && m_qrShown);
    setTextPair(m_qrButton, m_qrShown ? QStringLiteral("QR 숨기기") : QStringLiteral("QR로 보기"),
                m_qrShown ? QStringLiteral("Hide QR") : QStringLiteral("Show as QR"));
    m_savedRow->setChecked(m_saved);
    m_savedBlock->setVisible(!m_verifying);
    m_verifyButton->setEnabled(m_saved);
    m_verifyBlock->setVisible(m_verifying);
    m_confirm->setEnabled(!m_busy);
}

// On a language change the text pairs are retranslated. The field placeholders and accessible
// names are not text pairs, so they are recomputed from ordinal().
void RecoverySetupScreen::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        retranslateTextPairs(this);
        for (int i = 0; i < 3; ++i) {
            m_fields[size_t(i)]->setPlaceholderText(ordinal(i + 1));
            m_fields[size_t(i)]->setAccessibleName(ordinal(i + 1));
        }
    }
    QWidget::changeEvent(e);
}

void RecoverySetupScreen::copyToClipboard()
{
    // Does nothing before a phrase exists.
    if (m_words.isEmpty())
        return;
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto *data = new QMimeData;
    data->setText(phraseText(m_words));
    // Clipboard managers that honour it keep no history of a secret.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QApplication::clipboard()->setMimeData(data);
    // A one-second toast confirms the copy.
    VeltoToast::show(this, koEn(QStringLiteral("복사됨"), QStringLiteral("Copied")), std::chrono::seconds(1));
}

void RecoverySetupScreen::verify()
{
    // Ignored while a check runs or before the verify block is shown, such as Enter in a hidden
    // field.
    if (m_busy || !m_verifying)
        return;
    QStringList typed;
    // Each field is trimmed, so " apple " is sent as "apple". An empty field still sends an empty
    // entry, so the list always has three.
    for (QLineEdit *f : m_fields)
        typed << f->text().trimmed();
    // Busy is set before the check so the confirm button is disabled while it runs.
    m_busy = true;
    render();
    detach(runVerify(QPointer<RecoverySetupScreen>(this), &m_c, typed), QStringLiteral("onboarding.recovery"));
}

// After the awaited check, the screen is touched only if it still exists. Busy is cleared before
// the result is acted on, so after a mismatch toast the user can correct the fields and confirm
// again. A match records the confirmation in onboarding before navigating.
QCoro::Task<> RecoverySetupScreen::runVerify(QPointer<RecoverySetupScreen> self, AppContainer *container,
                                             QStringList typed)
{
    // The instance that made the phrase is the one that checks it.
    const std::shared_ptr<IdentityKeypairService> keypairs = ffiKeypairServiceProvider(*container);
    const bool matches = co_await keypairs->verifyRecoveryPhrasePrefix(typed);
    if (!self)
        co_return;
    self->m_busy = false;
    self->render();
    if (!matches) {
        VeltoToast::show(self, koEn(QStringLiteral("구절이 맞지 않습니다. 다시 확인해 주세요."),
                                    QStringLiteral("The phrase doesn't match. Please check again.")));
        co_return;
    }
    self->m_onboarding.recoveryConfirmed();
    self->m_nav.go(kProfileRoute);
}

void RecoverySetupScreen::confirmDefer()
{
    // Ignored while a check runs; the question and its outcome are handled in runDefer.
    if (m_busy)
        return;
    detach(runDefer(QPointer<RecoverySetupScreen>(this), &m_c), QStringLiteral("onboarding.recovery"));
}

// Only an answer of exactly true postpones; Save now answers false and leaves the user on this
// screen. The onboarding state records the deferral before the move to the profile step.
QCoro::Task<> RecoverySetupScreen::runDefer(QPointer<RecoverySetupScreen> self, AppContainer *)
{
    const QVariant answer = co_await VeltoBottomSheet::ask(
        self, deferSheetContent(),
        koEn(QStringLiteral("복구 구절 나중에 저장"), QStringLiteral("Save the phrase later")));
    if (!self || answer != QVariant(true))
        co_return;
    self->m_onboarding.deferRecovery();
    self->m_nav.go(kProfileRoute);
}

} // namespace velto
