/*
 * Builds the quiet-mode settings page and asks for times of day. The constructor lays out a fixed
 * frame: the on/off card, an empty host for the schedule card and an empty host for the
 * always-ring card. render() refills the schedule host from the focus notifier's state on every
 * change, and renderContacts() refills the contacts host both then and whenever the contacts list
 * changes. User actions never edit widgets directly: the switch, the clear row, each contact's
 * switch and a picked window all call into the focus notifier, whose change signal rebuilds the
 * view. Picking a window runs as a detached coroutine that awaits the time picker twice, start
 * then end.
 */
#include "profile/ui/focus_settings_screen.h"

#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "profile/focus_mode_service.h"
#include "profile/profile_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/calm_page_transition.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/widget_support.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velto {

// Resolves once the dialog finishes: with the edited time if OK accepted it, or with nothing if
// Cancel or closing the window rejected it.
QCoro::Task<std::optional<QTime>> askTimeOfDay(QWidget *anchor, QString helpText, QTime initial)
{
    // Held through a QPointer because WA_DeleteOnClose frees the dialog once it closes; parenting
    // to the anchor's window lets the window-modal dialog block just that window.
    QPointer<QDialog> dialog = new QDialog(anchor ? anchor->window() : nullptr);
    dialog->setObjectName(QStringLiteral("timePickerDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(helpText);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 20, 24, 16);
    v->addWidget(themedLabel(helpText, dialog, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    auto *edit = new QTimeEdit(initial, dialog);
    edit->setObjectName(QStringLiteral("timeEdit"));
    // Uses the locale's short time format, the same one windowText uses, so the picker and the
    // schedule row read alike.
    edit->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat));
    edit->setAccessibleName(helpText);
    v->addWidget(edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(ptext::cancel, dialog);
    auto *ok = new QPushButton(QStringLiteral("확인"), dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    for (QPushButton *b : {cancel, ok}) {
        setButtonVariant(b, "text");
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    v->addLayout(buttons);
    std::optional<QTime> picked;
    // Only the accepted path fills picked, so every other way of finishing leaves it empty; the
    // reference to the local stays valid while the coroutine frame waits below.
    QObject::connect(dialog, &QDialog::accepted, dialog, [edit, &picked] { picked = edit->time(); });
    // The wait is created before open() so the finished emission cannot slip past before anything
    // listens for it.
    auto finished = nextEmission(dialog.data(), &QDialog::finished);
    dialog->open();
    edit->setFocus();
    co_await std::move(finished);
    co_return picked;
}

// Neither orders nor checks the two times, so a start later than the end, such as 22:00 and 07:00,
// reads as an overnight window.
QString FocusSettingsScreen::windowText(const QTime &start, const QTime &end)
{
    const QLocale locale;
    return locale.toString(start, QLocale::ShortFormat) + QStringLiteral(" – ") +
           locale.toString(end, QLocale::ShortFormat);
}

// m_picker starts as askTimeOfDay; setTimePicker can swap in another picker before pick() runs.
FocusSettingsScreen::FocusSettingsScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_focus(focusModeProvider(container)), m_picker(askTimeOfDay)
{
    setObjectName(QStringLiteral("FocusSettingsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(this, ptext::focusTitle, [this] { m_nav.pop(); }));
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    QWidget *content = body.content;
    QVBoxLayout *v = body.column;

    auto *quiet = new RowsCard(content);
    auto *quietRow = new TileRow(VeltoGlyph::Moon, ptext::quietMode, ptext::quietModeText, {});
    m_enabled = new ToggleSwitch(ptext::quietMode, quietRow);
    m_enabled->setObjectName(QStringLiteral("focusEnabledSwitch"));
    quietRow->setTrailing(m_enabled);
    // Only forwards the new value; the notifier's change then reaches render, which puts the
    // switch back under a signal blocker so no echo loop forms.
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) { m_focus.setEnabled(on); });
    quiet->addRow(quietRow);
    v->addWidget(quiet);
    v->addWidget(groupLabel(ptext::autoTime, content));
    m_scheduleCard = new QWidget(content);
    // Both hosts get an empty, marginless layout up front so render and renderContacts can drop
    // cards into them.
    new QVBoxLayout(m_scheduleCard);
    m_scheduleCard->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_scheduleCard);
    v->addWidget(groupLabel(ptext::alwaysRing, content));
    m_contactsHost = new QWidget(content);
    new QVBoxLayout(m_contactsHost);
    m_contactsHost->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_contactsHost);
    v->addStretch(1);
    outer->addWidget(new CalmPageTransition(body.scroll, this), 1);
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().background); });

    ContactsListNotifier &contacts = contactsListProvider(m_c);
    // The watch is held for the screen's lifetime, and renderContacts reads the contacts list
    // through it rather than through the local reference.
    m_contactsWatch = std::make_unique<ProviderWatch<ContactsListNotifier>>(m_c, contactsListProviderKey);
    connect(&contacts, &ChangeNotifier::changed, this, &FocusSettingsScreen::renderContacts);
    connect(&m_focus, &ChangeNotifier::changed, this, &FocusSettingsScreen::render);
    // Fills both hosts once with the current state; afterwards only change signals trigger
    // rebuilds.
    render();
}

FocusSettingsScreen::~FocusSettingsScreen() = default;

void FocusSettingsScreen::render()
{
    const FocusModeState &s = m_focus.state();
    {
        // Without the blocker, setChecked would emit toggled and call setEnabled back on the
        // notifier while it is announcing a change.
        QSignalBlocker block(m_enabled);
        m_enabled->setChecked(s.enabled);
    }
    QLayout *layout = m_scheduleCard->layout();
    // Empties the host; widgets are hidden at once but deleted later, because render can be
    // reached from inside a row's own click callback, as when the clear row clears the schedule.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    auto *card = new RowsCard(m_scheduleCard);
    m_scheduleRow = new TileRow(VeltoGlyph::Clock,
                                s.hasSchedule() ? windowText(*s.scheduleStart, *s.scheduleEnd) : ptext::noSchedule,
                                QString(), [this] { pick(); });
    m_scheduleRow->setObjectName(QStringLiteral("scheduleRow"));
    card->addRow(m_scheduleRow);
    // Reset on each pass so clearRow() returns null whenever the state has no schedule.
    m_clearRow = nullptr;
    if (s.hasSchedule()) {
        m_clearRow =
            new TileRow(VeltoGlyph::Close, ptext::clearSchedule, QString(), [this] { m_focus.clearSchedule(); });
        m_clearRow->setChevron(false);
        card->addRow(m_clearRow);
    }
    layout->addWidget(card);
    // Rerendering contacts here keeps each contact switch in step with the exception list after a
    // focus change.
    renderContacts();
}

// Replaces the always-ring card with one of four states and records its name for contactsState():
// a skeleton while loading, a note on error, a note when no contact is shown, or one row per
// unblocked contact.
void FocusSettingsScreen::renderContacts()
{
    // Deferred deletion for the same reason as in render: a contact switch's click can trigger
    // this rebuild.
    if (m_contactsCard) {
        m_contactsCard->hide();
        m_contactsCard->deleteLater();
        m_contactsCard = nullptr;
    }
    m_contactRows.clear();
    ContactsListNotifier *list = m_contactsWatch->get();
    const AsyncValue<QList<ContactEntry>> &value = list->value();
    auto *card = new RowsCard(m_contactsHost);
    auto note = [card](const QString &text) {
        auto *label = themedLabel(text, card, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
        label->setContentsMargins(16, 14, 16, 14);
        card->addRow(label);
    };
    if (value.isLoading()) {
        m_contactsState = QStringLiteral("loading");
        card->addRow(new SkeletonList(2, false, QMargins(12, 12, 12, 12), card));
    } else if (value.hasError()) {
        m_contactsState = QStringLiteral("error");
        note(ptext::contactsFailed);
    } else {
        // Blocked contacts are dropped first, so a list where every contact is blocked shows the
        // empty state.
        QList<ContactEntry> shown;
        for (const ContactEntry &e : *value.value)
            if (!e.blocked)
                shown << e;
        if (shown.isEmpty()) {
            m_contactsState = QStringLiteral("empty");
            note(ptext::noContacts);
        } else {
            m_contactsState = QStringLiteral("list");
            const QStringList chosen = m_focus.state().exceptionContactIds;
            for (const ContactEntry &e : shown) {
                const QString id = e.accountId;
                // Contacts without a username are labelled with their account id.
                const QString label = e.username.value_or(e.accountId);
                // Clicking the row and clicking its switch both toggle the exception; the
                // notifier's change then rebuilds the card with the new checked states.
                auto *row =
                    new TileRow(VeltoGlyph::Person, label, QString(), [this, id] { m_focus.toggleException(id); });
                row->setChevron(false);
                row->setProperty("accountId", id);
                auto *toggle = new ToggleSwitch(label, row);
                toggle->setChecked(chosen.contains(id));
                toggle->setFocusPolicy(Qt::NoFocus); // the row is the keyboard target
                // clicked rather than toggled, so the setChecked call above does not itself toggle
                // an exception.
                connect(toggle, &QAbstractButton::clicked, this, [this, id] { m_focus.toggleException(id); });
                row->setTrailing(toggle);
                row->setChevron(false);
                card->addRow(row);
                m_contactRows << row;
            }
        }
    }
    m_contactsCard = card;
    m_contactsHost->layout()->addWidget(card);
}

// Runs the picking flow as a detached task; the QPointer lets it notice if the screen is destroyed
// while a dialog is open.
void FocusSettingsScreen::pick() { detach(runPick(QPointer<FocusSettingsScreen>(this)), QStringLiteral("focus.pick")); }

// Asks for the start, then the end, with defaults of 22:00 and 07:00 when no schedule exists;
// cancelling either dialog or losing the screen saves nothing, so a start of 23:00 followed by a
// cancelled end leaves the schedule unchanged.
QCoro::Task<> FocusSettingsScreen::runPick(QPointer<FocusSettingsScreen> self)
{
    const FocusModeState s = self->m_focus.state();
    // A local copy, so the callable stays alive across both awaits independently of the screen.
    const TimePicker picker = self->m_picker;
    const std::optional<QTime> start =
        co_await picker(self.data(), ptext::startTime, s.scheduleStart.value_or(QTime(22, 0)));
    if (!start || !self)
        co_return;
    const std::optional<QTime> end = co_await picker(self.data(), ptext::endTime, s.scheduleEnd.value_or(QTime(7, 0)));
    if (!end || !self)
        co_return;
    self->m_focus.setSchedule(*start, *end);
}

} // namespace velto
