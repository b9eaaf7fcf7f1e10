/*
 * Builds the create-or-edit form for a care day inside a bottom sheet, turns its fields into a
 * CareEventRequest and sends it. The constructor lays out the sections top to bottom and calls
 * fillForm last, because fillForm's setters reach the chips, combo boxes and reminder label those
 * sections create. m_kind, m_space and m_pref hold the choices made by chips and the reminder
 * chooser, while the text fields and boxes are read only when request() runs. Saving runs in a
 * detached coroutine guarded by m_saving and a QPointer, so the sheet may close while the call is
 * in flight.
 */
#include "care/ui/event_register_sheet.h"

#include "care/care_api_service.h"
#include "care/care_format.h"
#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "care/ui/remind_setting_sheet.h"
#include "foundation/task_helper.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace ct = care_text;

namespace {

// Indexed by kind value: buildKindSection gives chip i the group id i and the text kKindTexts[i],
// and setKind indexes m_kindChips by int(kind), so position here pairs each text with its kind.
const QString *const kKindTexts[] = {&ct::kKindBirthday, &ct::kKindAnniversary, &ct::kKindFounding, &ct::kKindCustom};

} // namespace

// Counts down 100 entries, so currentYear Y gives Y, Y−1 … Y−99. An own year not already listed
// (older than Y−99, or later than Y) is appended at the end, out of order, so that fillForm's
// findData still finds it; an own inside the range adds nothing.
QList<int> EventRegisterSheet::yearItems(int currentYear, std::optional<int> own)
{
    QList<int> years;
    for (int y = currentYear; y > currentYear - 100; --y)
        years.append(y);
    if (own && !years.contains(*own))
        years.append(*own);
    return years;
}

EventRegisterSheet::EventRegisterSheet(AppContainer &c, std::optional<CareEvent> event, QWidget *parent)
    : QWidget(parent), m_c(c), m_event(std::move(event))
{
    const bool edit = m_event.has_value();
    setAccessibleName(edit ? ct::kEditEvent : ct::kAddEvent);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // careSheetTitle fills m_title and m_close through the out-parameters; the connect below and
    // becomeEdit rely on both being set here.
    outer->addLayout(careSheetTitle(edit ? ct::kEditEvent : ct::kAddEvent, this, &m_title, &m_close));
    connect(m_close, &QPushButton::clicked, this, [this] { close(false); });

    const ScrollColumn body = makeScrollColumn(this, QMargins(20, 8, 20, 16), 8);
    outer->addWidget(body.scroll, 1);
    QWidget *form = body.content;
    QVBoxLayout *column = body.column;

    buildKindSection(form, column);
    buildWhoseSection(form, column);
    buildDateSection(form, column);
    buildSpaceSection(form, column);
    buildVipRow(form, column);
    buildReminderAndSave(form, column);
    fillForm();
}

void EventRegisterSheet::buildKindSection(QWidget *form, QVBoxLayout *column)
{
    // Kind.
    column->addWidget(careHeading(ct::kKind, form));
    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(8);
    auto *kindGroup = new QButtonGroup(this);
    // One chip per kind. A QButtonGroup is exclusive by default, so checking one chip unchecks the
    // others.
    for (int i = 0; i < 4; ++i) {
        QAbstractButton *chip = careChip(*kKindTexts[i], form);
        kindGroup->addButton(chip, i);
        m_kindChips.append(chip);
        kinds->addWidget(chip);
    }
    kinds->addStretch(1);
    column->addLayout(kinds);
    // idClicked comes only from user clicks; setKind's own setChecked does not emit it, so there
    // is no loop.
    connect(kindGroup, &QButtonGroup::idClicked, this, [this](int id) { setKind(CareEventKind(id)); });
    // Text for the Custom kind: setKind shows it only while Custom is chosen, and request() sends
    // it as workSubKind only for that kind.
    m_custom = new QLineEdit(form);
    m_custom->setPlaceholderText(ct::kCustomHint);
    m_custom->setAccessibleName(ct::kCustomHint);
    column->addWidget(m_custom);
}

void EventRegisterSheet::buildWhoseSection(QWidget *form, QVBoxLayout *column)
{
    // Whose day.
    column->addSpacing(8);
    column->addWidget(careHeading(ct::kWhose, form));
    m_label = new QLineEdit(form);
    m_label->setPlaceholderText(ct::kLabelHint);
    m_label->setAccessibleName(ct::kWhose);
    column->addWidget(m_label);
    // Only for a stored event whose label did not open: the note asks for the name again, and
    // fillForm leaves m_label empty for the same event.
    if (m_event && m_event->labelUnopened)
        column->addWidget(themedLabel(ct::kRetypeName, form, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
}

void EventRegisterSheet::buildDateSection(QWidget *form, QVBoxLayout *column)
{
    // Date.
    column->addSpacing(8);
    column->addWidget(careHeading(ct::kDate, form));
    auto *date = new QHBoxLayout;
    m_monthBox = new QComboBox(form);
    m_monthBox->setAccessibleName(ct::kMonth);
    // Each item carries its month number as data, so item index is month − 1, which fillForm
    // relies on.
    for (int m = 1; m <= 12; ++m)
        m_monthBox->addItem(QString::number(m) + ct::kMonth, m);
    m_dayBox = new QComboBox(form);
    m_dayBox->setAccessibleName(ct::kDay);
    // As with months, the data is the day number and the index is day − 1.
    for (int d = 1; d <= 31; ++d)
        m_dayBox->addItem(QString::number(d) + ct::kDay, d);
    date->addWidget(m_monthBox, 1);
    date->addWidget(m_dayBox, 1);
    column->addLayout(date);
    m_yearCheck = new QCheckBox(ct::kIncludeYear, form);
    column->addWidget(m_yearCheck);
    m_yearBox = new QComboBox(form);
    m_yearBox->setAccessibleName(ct::kYear);
    // The placeholder shows while no year is chosen (index −1).
    m_yearBox->setPlaceholderText(ct::kYear);
    // Passing the event's own year keeps it selectable even when it lies outside the 100-year
    // window.
    const std::optional<int> ownYear = m_event ? m_event->year : std::nullopt;
    for (int y : yearItems(QDate::currentDate().year(), ownYear))
        m_yearBox->addItem(QString::number(y) + ct::kYearSuffix, y);
    column->addWidget(m_yearBox);
    // Unchecking hides the box and resets it to −1; checking again only shows it, so no year is
    // sent until one is picked again.
    connect(m_yearCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_yearBox->setVisible(on);
        if (!on)
            m_yearBox->setCurrentIndex(-1);
    });
}

void EventRegisterSheet::buildSpaceSection(QWidget *form, QVBoxLayout *column)
{
    // Space.
    column->addSpacing(8);
    column->addWidget(careHeading(ct::kSpace, form));
    auto *spaces = new QHBoxLayout;
    spaces->setSpacing(0);
    auto *spaceGroup = new QButtonGroup(this);
    // Life then Work become two equal-width segments whose group ids are the enum values;
    // m_spaceSegments is appended in this order and setSpace indexes it by int(space).
    for (const auto &[value, text] :
         {std::pair{CareEventSpace::Life, &ct::kSpaceLife}, std::pair{CareEventSpace::Work, &ct::kSpaceWork}}) {
        QAbstractButton *segment = careChip(*text, form);
        spaceGroup->addButton(segment, int(value));
        m_spaceSegments.append(segment);
        spaces->addWidget(segment, 1);
    }
    column->addLayout(spaces);
    connect(spaceGroup, &QButtonGroup::idClicked, this, [this](int id) { setSpace(CareEventSpace(id)); });
}

void EventRegisterSheet::buildVipRow(QWidget *form, QVBoxLayout *column)
{
    // VIP.
    column->addSpacing(8);
    auto *vipRow = new QHBoxLayout;
    auto *star = new QLabel(form);
    onThemeChanged(star, [star] {
        star->setText(QStringLiteral("★"));
        star->setStyleSheet(QStringLiteral("color:%1;").arg(veltoEmotion().goldAccent.name(QColor::HexArgb)));
    });
    vipRow->addWidget(star, 0, Qt::AlignTop);
    auto *vipTexts = new QVBoxLayout;
    vipTexts->setSpacing(2);
    vipTexts->addWidget(themedLabel(ct::kVipTitle, form, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    vipTexts->addWidget(themedLabel(ct::kVipNote, form, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
    vipRow->addLayout(vipTexts, 1);
    m_vip = new QCheckBox(form);
    m_vip->setAccessibleName(ct::kVipTitle);
    m_vip->setAccessibleDescription(ct::kVipNote);
    vipRow->addWidget(m_vip);
    column->addLayout(vipRow);
}

void EventRegisterSheet::buildReminderAndSave(QWidget *form, QVBoxLayout *column)
{
    // Reminder.
    column->addSpacing(8);
    column->addWidget(careHeading(ct::kRemindSetting, form));
    // The reminder control is a button with its own layout; the label and chevron ignore mouse
    // events so every click lands on the button.
    m_remind = new QPushButton(form);
    m_remind->setMinimumHeight(44);
    auto *remindRow = new QHBoxLayout(m_remind);
    remindRow->setContentsMargins(14, 0, 10, 0);
    m_remindText = themedLabel(QString(), m_remind, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    m_remindText->setAttribute(Qt::WA_TransparentForMouseEvents);
    remindRow->addWidget(m_remindText, 1);
    auto *chevron = new QLabel(m_remind);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    onThemeChanged(chevron, [chevron] {
        chevron->setPixmap(
            veltoGlyph(VeltoGlyph::Chevron, 16, veltoColors().textTertiary, chevron->devicePixelRatioF()));
    });
    remindRow->addWidget(chevron);
    onThemeChanged(m_remind, [b = m_remind] {
        const VeltoColors &c = veltoColors();
        b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:1px solid %1;border-radius:10px;}"
                                        "QPushButton:focus{border:2px solid %2;}")
                             .arg(c.border.name(QColor::HexArgb), c.borderAccent.name(QColor::HexArgb)));
    });
    // Detached with a QPointer so that an answer arriving after the sheet closed is dropped.
    connect(m_remind, &QPushButton::clicked, this, [this] { detach(openRemindSheet(QPointer(this))); });
    column->addWidget(m_remind);

    column->addSpacing(12);
    m_save = veltoBusyButton(VeltoButtonKind::Filled, ct::kSave, form, {0, true});
    connect(m_save, &QPushButton::clicked, this, &EventRegisterSheet::save);
    column->addWidget(m_save);
    column->addStretch(1);
}

void EventRegisterSheet::fillForm()
{
    // The form's first state.
    const CareEvent *e = m_event ? &*m_event : nullptr;
    // A new event starts as Birthday, Life, QuietCard, not VIP, the current month, day 1 and no
    // year.
    setKind(e ? e->kind : CareEventKind::Birthday);
    setSpace(e ? e->space : CareEventSpace::Life);
    setPref(e ? e->reminderPref : ReminderPref::QuietCard);
    m_vip->setChecked(e && e->isVip);
    // Items run 1..12, so month 3 selects index 2.
    m_monthBox->setCurrentIndex((e ? e->month : QDate::currentDate().month()) - 1);
    m_dayBox->setCurrentIndex((e ? e->day : 1) - 1);
    m_yearCheck->setChecked(e && e->year);
    m_yearBox->setVisible(m_yearCheck->isChecked());
    // findData finds the stored year because yearItems always includes it; without a year the box
    // is left at −1.
    m_yearBox->setCurrentIndex(e && e->year ? m_yearBox->findData(*e->year) : -1);
    // A stand-in label is never offered for saving: the name is typed anew.
    m_label->setText(e && !e->labelUnopened ? e->label : QString());
    // Filled even when the kind is not Custom; the field then stays hidden and request() ignores
    // it.
    m_custom->setText(e ? e->workSubKind.value_or(QString()) : QString());

    // Puts the name field after the custom field in tab order, and Return in the name field moves
    // on to the month box.
    setTabOrder(m_custom, m_label);
    connect(m_label, &QLineEdit::returnPressed, this, [this] { m_monthBox->setFocus(Qt::TabFocusReason); });
    m_label->setFocus();
}

void EventRegisterSheet::setKind(CareEventKind kind)
{
    m_kind = kind;
    // Checking the chip from here keeps the chip row in step when the kind is set by fillForm
    // rather than by a click.
    m_kindChips.at(int(kind))->setChecked(true);
    m_custom->setVisible(kind == CareEventKind::Custom);
}

void EventRegisterSheet::setSpace(CareEventSpace space)
{
    m_space = space;
    m_spaceSegments.at(int(space))->setChecked(true);
}

void EventRegisterSheet::setPref(ReminderPref pref)
{
    m_pref = pref;
    // The short label is used both on the button and in its accessible name.
    m_remindText->setText(reminderShortLabel(pref));
    m_remind->setAccessibleName(ct::kRemindSetting + QStringLiteral(": ") + reminderShortLabel(pref));
}

CareEventRequest EventRegisterSheet::request() const
{
    CareEventRequest r;
    r.kind = m_kind;
    r.space = m_space;
    r.reminderPref = m_pref;
    r.isVip = m_vip->isChecked();
    r.label = m_label->text().trimmed();
    // currentData is the plain number stored with each item, not the shown text.
    r.month = m_monthBox->currentData().toInt();
    r.day = m_dayBox->currentData().toInt();
    // A year goes only when the box is checked and a year is chosen; otherwise r.year keeps the
    // request's default.
    if (m_yearCheck->isChecked() && m_yearBox->currentIndex() >= 0)
        r.year = m_yearBox->currentData().toInt();
    if (m_kind == CareEventKind::Custom)
        r.workSubKind = m_custom->text().trimmed();
    return r;
}

void EventRegisterSheet::save()
{
    // m_saving blocks a second press while a call runs. A name that is blank after trimming stops
    // here with a toast, before anything is sent, and the form is left as it is.
    if (m_saving)
        return;
    const CareEventRequest r = request();
    if (r.label.isEmpty()) {
        VeltoToast::show(this, ct::kNameRequired);
        return;
    }
    m_saving = true;
    m_save->setBusy(true);
    detach(runSave(QPointer(this), r));
}

QCoro::Task<> EventRegisterSheet::runSave(QPointer<EventRegisterSheet> self, CareEventRequest request)
{
    // Everything needed from the sheet is taken before the first co_await, because the sheet may
    // be destroyed while the call is pending.
    AppContainer *c = &self->m_c;
    const std::optional<CareEvent> event = self->m_event;
    const std::shared_ptr<CareApiService> api = careApiServiceProvider(*c);
    try {
        if (event)
            co_await api->updateEvent(event->id, std::move(request));
        else
            co_await api->createEvent(std::move(request));
        // If the sheet was closed during a successful call, nothing more runs, not even the loader
        // invalidation.
        if (!self)
            co_return;
        // The loaders are invalidated before closing with true, so whoever awaited the sheet sees
        // fresh data.
        invalidateCareLoaders(*c);
        self->m_saving = false;
        self->close(true);
        co_return;
    } catch (const CareDayUnnamed &unnamed) {
        // The day exists: never reported as unsaved, and never made a second time.
        if (self)
            invalidateCareLoaders(*c);
        // With the created day in the failure, the sheet switches to editing it and stays open
        // with what was typed, so the next save updates that day; without it the sheet closes as
        // saved and the toast goes to the window.
        if (self && unnamed.event) {
            self->becomeEdit(*unnamed.event);
            VeltoToast::show(self.data(), ct::kSavedWithoutName);
        } else if (self) {
            VeltoToast::show(self->window(), ct::kSavedUnnamedInList);
            self->m_saving = false;
            self->close(true);
            co_return;
        }
    } catch (...) {
        // Any other failure keeps the form and shows the failure text after the save-failed
        // prefix.
        if (self)
            VeltoToast::show(self.data(), careFailureText(std::current_exception(), FailureOwnWords::DetailOrMessage,
                                                          ct::kSaveFailed));
    }
    // Reached after a failure or after becomeEdit; in both cases the sheet stays open, so the save
    // button is freed again.
    if (self) {
        self->m_saving = false;
        self->m_save->setBusy(false);
    }
}

QCoro::Task<> EventRegisterSheet::openRemindSheet(QPointer<EventRegisterSheet> self)
{
    // The chooser starts at the current pref; no value back (dismissed) leaves the pref unchanged.
    const std::optional<ReminderPref> chosen = co_await RemindSettingSheet::ask(self.data(), self->m_pref);
    if (self && chosen)
        self->setPref(*chosen);
}

void EventRegisterSheet::becomeEdit(CareEvent event)
{
    // What is entered stays; the next save updates this day.
    m_event = std::move(event);
    setAccessibleName(ct::kEditEvent);
    m_title->setText(ct::kEditEvent);
}

// Closes with true after a save and with an invalid QVariant otherwise.
void EventRegisterSheet::close(bool saved) { finishEnclosingSheet(this, saved ? QVariant(true) : QVariant()); }

QCoro::Task<> EventRegisterSheet::ask(QWidget *anchor, AppContainer &c, std::optional<CareEvent> event)
{
    // Built without a parent and handed to the sheet; ask only waits for the sheet to close and
    // does not pass on its result.
    auto *content = new EventRegisterSheet(c, std::move(event));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, content->accessibleName());
    sheet->setExtent(0.9, 1.0);
    co_await VeltoBottomSheet::wait(sheet);
}

} // namespace velto
