/*
 * Builds bottom-sheet forms that report on a goal. GoalReportSheet lays out the common form —
 * heading with a close button, goal title, value field, a middle slot for subclass content, a note
 * with an optional grapheme limit and counter, a share toggle, an error line and a save button
 * held in a scaling stage. SelfReportSheet fills the middle with confidence chips and posts a
 * progress claim; CompletionSheet hides the middle, posts a completion claim, reads the XP balance
 * again, plays a press animation and a fading XP flash, then calls onDone and dismisses.
 * showSelfReportSheet and showCompletionSheet create the content, open it in a VeltoBottomSheet
 * and hand the sheet back to the content, which closeSheet needs in order to dismiss.
 */
#include "work/ui/goal_report_sheets.h"

#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/ui_providers.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "work/ui/confidence_chip_group.h"
#include "work/ui/share_toggle_card.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_switch.h"
#include "work/work_providers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace velto {

namespace {

QString reportFieldSheet()
{
    return QStringLiteral("QLineEdit, QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                          "padding:8px;}QLineEdit:focus, QPlainTextEdit:focus{border:1px solid %4;}")
        .arg(wp::surface().name(), wp::primaryText().name(), wp::muted().name(), wp::teal().name());
}

// A 1 px rule in the surface colour between sections of the form.
QFrame *reportDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(wp::surface().name()));
    return line;
}

// Holds the primary button at a scale about its centre.
class ReportButtonStage : public QWidget {
public:
    ReportButtonStage(QWidget *button, QWidget *parent) : QWidget(parent), m_button(button)
    {
        // The stage takes over the button as its child, so the button's geometry is set only by
        // place.
        button->setParent(this);
        setFixedHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setScale(double scale)
    {
        m_scale = scale;
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        // Scales the stage's own size and centres it: a 300×52 stage at scale 0.95 gives a
        // 285×49.4 button at (7.5, 1.3), rounded by toRect.
        const QSizeF size = QSizeF(this->size()) * m_scale;
        const QPointF at((width() - size.width()) / 2, (height() - size.height()) / 2);
        m_button->setGeometry(QRectF(at, size).toRect());
    }
    QWidget *m_button;
    double m_scale = 1.0;
};

// Runs 0..1 over `ms`, calling `step` with the progress; the wait ends when it is
// done or when `owner` (and with it the animation) goes.
auto reportAnimation(QObject *owner, int ms, std::function<void(double)> step)
{
    auto *anim = new QVariantAnimation(owner);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(ms);
    // The step runs in the animation's context, so it stops firing when the animation is deleted.
    QObject::connect(anim, &QVariantAnimation::valueChanged, anim,
                     [step = std::move(step)](const QVariant &v) { step(v.toDouble()); });
    // The wait is obtained before the animation starts, so it is already listening when the
    // animation finishes.
    auto done = nextEmission(anim, &QAbstractAnimation::finished);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return done;
}

// A pause of `ms` that ends early when `owner` goes.
auto reportPause(QObject *owner, int ms)
{
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    // The single-shot timer deletes itself on its one timeout.
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    auto done = nextEmission(timer, &QTimer::timeout);
    timer->start(ms);
    return done;
}

} // namespace

GoalReportSheet::GoalReportSheet(AppContainer &c, QString goalId, const QString &goalTitle,
                                 std::function<void()> onDone, const Texts &texts, QWidget *parent)
    : QWidget(parent), m_c(c), m_goalId(std::move(goalId)), m_onDone(std::move(onDone))
{
    setAccessibleName(texts.heading);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(wpLabel(texts.heading, this, VeltoTextStyles::titleMd(), wp::primaryText()), 1);
    m_close = new QToolButton(this);
    m_close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 20, wp::lightText()));
    m_close->setToolTip(wt::kSheetClose);
    m_close->setAccessibleName(wt::kSheetClose);
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::StrongFocus);
    connect(m_close, &QToolButton::clicked, this, [this] { closeSheet(); });
    head->addWidget(m_close);
    column->addLayout(head);
    column->addWidget(wpLabel(goalTitle, this, VeltoTextStyles::bodySm(), wp::lightText()));
    column->addWidget(reportDivider(this));

    column->addWidget(wpLabel(texts.valueLabel, this, VeltoTextStyles::labelMd(), wp::lightText()));
    m_value = new QLineEdit(this);
    m_value->setPlaceholderText(texts.valueHint);
    m_value->setAccessibleName(texts.valueLabel);
    // Only a hint to input methods for numeric entry; the text is still parsed by readReportValue
    // on save.
    m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_value->setStyleSheet(reportFieldSheet());
    column->addWidget(m_value);
    m_middle = new QWidget(this);
    auto *middle = new QVBoxLayout(m_middle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(8);
    column->addWidget(m_middle);

    column->addWidget(wpLabel(texts.noteLabel, this, VeltoTextStyles::labelMd(), wp::lightText()));
    m_note = new QPlainTextEdit(this);
    m_note->setPlaceholderText(wt::kNoteHint);
    m_note->setAccessibleName(texts.noteLabel);
    // Tab moves focus on rather than inserting a tab character, keeping the form navigable by
    // keyboard.
    m_note->setTabChangesFocus(true);
    m_note->setStyleSheet(reportFieldSheet());
    // Sized to three lines of text plus 24 px for padding and border.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 3 + 24);
    column->addWidget(m_note);
    // A noteMax of 0, as CompletionSheet passes, means no limit and no counter; m_counter then
    // stays unset.
    if (texts.noteMax > 0) {
        limitGraphemes(m_note, texts.noteMax);
        m_counter = wpLabel(QStringLiteral("0/%1").arg(texts.noteMax), this, VeltoTextStyles::bodyXs(),
                            wp::tertiaryText(), Qt::AlignRight);
        column->addWidget(m_counter);
        connect(m_note, &QPlainTextEdit::textChanged, this, [this, max = texts.noteMax] {
            m_counter->setText(QStringLiteral("%1/%2").arg(graphemeCount(m_note->toPlainText())).arg(max));
        });
    }
    column->addWidget(reportDivider(this));
    m_share = new ShareToggleCard(true, wt::kManager, this);
    column->addWidget(m_share);
    m_error = wpLabel(QString(), this, VeltoTextStyles::bodySm(), wp::red());
    m_error->hide();
    column->addWidget(m_error);
    m_save = new WpPrimaryButton(texts.save, this);
    m_save->setAccessibleName(texts.save);
    // The save button is reparented into the stage here, so the tab order below is set explicitly
    // to put it right after the share toggle.
    m_buttonStage = new ReportButtonStage(m_save, this);
    column->addSpacing(8);
    column->addWidget(m_buttonStage);
    setTabOrder(m_share->toggle(), m_save);
}

void GoalReportSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setBusy(saving);
    // Disabled while saving, which together with the isSaving checks in the subclasses prevents a
    // second request.
    m_save->setEnabled(!saving);
}

void GoalReportSheet::showError(const QString &text)
{
    m_error->setText(text);
    m_error->setAccessibleName(text);
    // An empty text hides the error line; save and complete use this to clear an old error.
    m_error->setVisible(!text.isEmpty());
}

void GoalReportSheet::closeSheet()
{
    // Nothing happens until openReportSheet has handed over the sheet, which it does only when the
    // sheet opened.
    if (m_sheet)
        m_sheet->dismiss();
}

void GoalReportSheet::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        closeSheet();
        return;
    }
    QWidget::keyPressEvent(e);
}

void GoalReportSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

SelfReportSheet::SelfReportSheet(AppContainer &c, QString goalId, const QString &goalTitle,
                                 std::function<void()> onDone, QWidget *parent)
    : GoalReportSheet(c, std::move(goalId), goalTitle, std::move(onDone),
                      {wt::kReportTitle, wt::kReportValueLabel, wt::kReportValueHint, wt::kReportNoteLabel,
                       wt::kReportSave, kNoteMax},
                      parent)
{
    // The chips go into the base class's middle slot, between the value field and the note.
    middle()->layout()->addWidget(
        wpLabel(wt::kReportConfidenceLabel, middle(), VeltoTextStyles::labelMd(), wp::lightText()));
    m_chips = new ConfidenceChipGroup(QString(), middle());
    middle()->layout()->addWidget(m_chips);
    // The group's change is fed back into its selection, so a tapped chip becomes the selected
    // one.
    connect(m_chips, &ConfidenceChipGroup::changed, m_chips, &ConfidenceChipGroup::setSelected);
    connect(saveButton(), &QPushButton::clicked, this, [this] { save(); });
}

void SelfReportSheet::save()
{
    if (isSaving())
        return;
    setSaving(true);
    showError(QString());
    // Read now, on the GUI thread, and passed by value into the coroutine, so edits made while
    // saving do not alter the request.
    const std::optional<double> value = readReportValue(valueField()->text());
    const std::optional<Confidence> confidence = confidenceFromString(m_chips->selected());
    const QString noteText = noteField()->toPlainText().trimmed();
    // A note that is only whitespace is sent as absent rather than as an empty string.
    const std::optional<QString> note = noteText.isEmpty() ? std::nullopt : std::optional(noteText);
    detach([](QPointer<SelfReportSheet> self, AppContainer *c, QString goalId, bool shared, std::optional<double> value,
              std::optional<QString> note, std::optional<Confidence> confidence,
              std::function<void()> onDone) -> QCoro::Task<> {
        bool ok = false;
        try {
            const auto api = workGoalsApiServiceProvider(*c);
            co_await api->createSelfReport(goalId, kClaimProgress, shared, value, note, confidence);
            ok = true;
        } catch (...) {
        }
        // On success the goal list is refreshed and onDone runs even if the sheet has been
        // destroyed meanwhile.
        if (ok) {
            invalidateWorkLoader(*c, myGoalsProviderKey);
            if (onDone)
                onDone();
        }
        if (!self)
            co_return;
        // On failure the sheet stays open with the form intact so the report can be retried.
        self->setSaving(false);
        if (ok)
            self->closeSheet();
        else
            self->showError(wt::kReportFailed);
    }(QPointer<SelfReportSheet>(this), &m_c, m_goalId, shareCard()->shared(), value, note, confidence, m_onDone));
}

CompletionSheet::CompletionSheet(AppContainer &c, QString goalId, const QString &goalTitle,
                                 std::function<void()> onDone, QWidget *parent)
    : GoalReportSheet(c, std::move(goalId), goalTitle, std::move(onDone),
                      {wt::kCompleteTitle, wt::kCompleteValueLabel, wt::kCompleteValueHint, wt::kCompleteNoteLabel,
                       wt::kCompleteSave, 0},
                      parent)
{
    // A completion carries no confidence, so the middle slot stays hidden.
    middle()->hide();
    m_flash = new QLabel(this);
    m_flash->setTextFormat(Qt::PlainText);
    m_flash->setAlignment(Qt::AlignCenter);
    m_flash->setFont(VeltoTextStyles::titleMd().font());
    // The flash ignores the mouse so it never takes clicks meant for the form beneath it.
    m_flash->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_flash->hide();
    setFlashOpacity(0);
    // The figure before the completion, so that the flash shows only what the service granted.
    AsyncProvider<XpData> &xp = xpDataProvider(c);
    m_xpWatch = std::make_unique<ProviderWatch<AsyncProvider<XpData>>>(c, xpDataProviderKey);
    // Asks for the figure as the sheet opens, so that run finds it either read or already loading.
    xp.value();
    connect(saveButton(), &QPushButton::clicked, this, [this] { complete(); });
}

CompletionSheet::~CompletionSheet() = default;

double CompletionSheet::pressScaleAt(double t)
{
    // Over the first 32% the scale drops linearly from 1 to 0.95 (t = 0.16 gives 0.975); the rest
    // springs back to 1, and t at or past 1 returns exactly 1.
    t = std::clamp(t, 0.0, 1.0);
    if (t >= 1.0)
        return 1.0;
    if (t <= 0.32)
        return 1.0 - 0.05 * (t / 0.32);
    // Elastic out, period 0.4: overshoots a little, then settles at 1.
    const double u = (t - 0.32) / 0.68;
    constexpr double kPeriod = 0.4;
    const double elastic =
        u >= 1.0 ? 1.0
                 : std::pow(2.0, -10.0 * u) * std::sin((u - kPeriod / 4) * (2 * std::numbers::pi) / kPeriod) + 1.0;
    // The elastic curve maps 0..1 onto 0.95..1; at u = 0 the sine term is sin(−π/2) = −1, so
    // elastic is 0 and the scale joins the first phase at 0.95.
    return 0.95 + 0.05 * elastic;
}

double CompletionSheet::flashOpacityAt(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Fades in over the first 15%, holds full strength up to 75%, then fades out: t = 0.075 and t
    // = 0.875 both give 0.5, and t = 1 gives 0.
    if (t < 0.15)
        return t / 0.15;
    if (t <= 0.75)
        return 1.0;
    return (1.0 - t) / 0.25;
}

void CompletionSheet::setFlashOpacity(double opacity)
{
    m_flashOpacity = opacity;
    QColor colour = wp::gold();
    colour.setAlphaF(float(opacity));
    // The alpha goes into the style sheet as #AARRGGBB, since the colour is all that fades.
    m_flash->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name(QColor::HexArgb)));
}

void CompletionSheet::placeButton()
{
    const QRect stage = m_buttonStage->geometry();
    // A 24 px line as wide as the button stage, its bottom edge 40 px above the stage's top.
    m_flash->setGeometry(stage.x(), stage.y() - 40 - 24, stage.width(), 24);
    // Raised so it paints over the sibling widgets it overlaps.
    m_flash->raise();
}

void CompletionSheet::resizeEvent(QResizeEvent *e)
{
    GoalReportSheet::resizeEvent(e);
    // The flash follows the stage, whose position changes when the sheet is resized.
    placeButton();
}

void CompletionSheet::complete()
{
    if (isSaving())
        return;
    setSaving(true);
    showError(QString());
    const QString noteText = noteField()->toPlainText().trimmed();
    // Values are read now and copied into run's parameters; there is no confidence for a
    // completion.
    run(QPointer<CompletionSheet>(this), &m_c, m_goalId, shareCard()->shared(), readReportValue(valueField()->text()),
        noteText.isEmpty() ? std::nullopt : std::optional(noteText));
}

QCoro::Task<> CompletionSheet::run(QPointer<CompletionSheet> self, AppContainer *c, QString goalId, bool shared,
                                   std::optional<double> value, std::optional<QString> note)
{
    AsyncProvider<XpData> &xp = xpDataProvider(*c);
    // The completion goes first: it never waits on the figure. The figure before it is
    // the one already read, or the read already under way (asked before the completion),
    // awaited only once the completion is sent.
    std::optional<qint64> before;
    // When a read is already loading, its result is not taken now but awaited after the
    // completion, so the completion never waits on it.
    const bool readingBefore = xp.value().isLoading();
    if (const AsyncValue<XpData> &known = xp.value(); !readingBefore && known.value)
        before = known.value->balance;
    bool ok = false;
    try {
        const auto api = workGoalsApiServiceProvider(*c);
        co_await api->createSelfReport(goalId, kClaimCompleted, shared, value, note, std::nullopt);
        ok = true;
    } catch (...) {
    }
    // The goal list is refreshed on success even when the sheet has gone.
    if (ok)
        invalidateWorkLoader(*c, myGoalsProviderKey);
    if (!self)
        co_return;
    if (!ok) {
        self->setSaving(false);
        self->showError(wt::kCompleteFailed);
        co_return;
    }
    // What the service granted: the record read again after the completion.
    std::optional<qint64> after;
    try {
        // Any failure to read the figure leaves before or after empty, which only changes the
        // flash to its plain text.
        if (readingBefore) {
            before = (co_await xp.future()).balance;
            if (!self)
                co_return;
        }
        // Invalidated so the next future reads the balance again, after the completion was
        // recorded.
        xp.invalidate();
        after = (co_await xp.future()).balance;
    } catch (...) {
    }
    if (!self)
        co_return;
    // With animations off there is no press and the flash shows at full opacity for the same
    // duration.
    const bool still = motionSettingsProvider(*c)->disableAnimations();
    if (!still) {
        // Named, not temporaries of the co_await: they must outlive the suspension.
        auto press = reportAnimation(self, kPressMs, [guard = self](double t) {
            if (!guard)
                return;
            guard->m_scale = pressScaleAt(t);
            // The stage is created as a ReportButtonStage in the base constructor, so this cast
            // holds.
            static_cast<ReportButtonStage *>(guard->m_buttonStage)->setScale(guard->m_scale);
        });
        co_await std::move(press);
        if (!self)
            co_return;
        self->m_scale = 1.0;
        static_cast<ReportButtonStage *>(self->m_buttonStage)->setScale(1.0);
    }
    // Emitted on both paths, after the press or straight away when there is no motion.
    emit self->pressFinished();
    // A gain is shown only when both figures are known and the balance rose: before 120 and after
    // 150 give the flash with 30; anything else gives the plain text.
    const QString flash = before && after && *after > *before ? wt::kXpFlash.arg(*after - *before) : wt::kXpFlashPlain;
    self->m_flash->setText(flash);
    self->m_flash->setAccessibleName(flash);
    self->placeButton();
    self->m_flash->show();
    emit self->flashStarted(flash);
    if (still) {
        // Without motion the flash is read at full strength for as long.
        self->setFlashOpacity(1.0);
        auto pause = reportPause(self, kFlashMs);
        co_await std::move(pause);
    } else {
        auto fade = reportAnimation(self, kFlashMs, [guard = self](double t) {
            if (guard)
                guard->setFlashOpacity(flashOpacityAt(t));
        });
        co_await std::move(fade);
    }
    if (!self)
        co_return;
    self->m_flash->hide();
    self->setFlashOpacity(0);
    emit self->flashFinished();
    // onDone may destroy the sheet, so self is checked again before it is touched.
    if (self->m_onDone)
        self->m_onDone();
    if (!self)
        co_return;
    // The sheet stays busy through the whole flash and closes only afterwards.
    self->setSaving(false);
    self->closeSheet();
}

namespace {
template <class Sheet>
VeltoBottomSheet *openReportSheet(QWidget *anchor, AppContainer &c, const QString &goalId, const QString &goalTitle,
                                  std::function<void()> onDone)
{
    // The content is created without a parent; the heading set in the base constructor becomes the
    // sheet's accessible name.
    auto *content = new Sheet(c, goalId, goalTitle, std::move(onDone));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, content->accessibleName());
    // If the sheet did not open, the content gets no sheet and closeSheet does nothing.
    if (sheet)
        content->setSheet(sheet);
    return sheet;
}
} // namespace

VeltoBottomSheet *showSelfReportSheet(QWidget *anchor, AppContainer &c, const QString &goalId, const QString &goalTitle,
                                      std::function<void()> onDone)
{
    // Opens the progress form with confidence chips; returns null when no sheet opened.
    return openReportSheet<SelfReportSheet>(anchor, c, goalId, goalTitle, std::move(onDone));
}

VeltoBottomSheet *showCompletionSheet(QWidget *anchor, AppContainer &c, const QString &goalId, const QString &goalTitle,
                                      std::function<void()> onDone)
{
    // Opens the completion form; returns null when no sheet opened.
    return openReportSheet<CompletionSheet>(anchor, c, goalId, goalTitle, std::move(onDone));
}

} // namespace velto
