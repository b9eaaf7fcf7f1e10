/*
 * Shows a sheet for choosing how reminders arrive: one radio button and description per option, a
 * warning notice for choices that need notifications, and a save button. The constructor builds
 * the options from kOptions, and every click goes through select, which keeps m_selection, the
 * checked radio and the notice's visibility in step. save passes the selection as an int to the
 * enclosing sheet, and ask opens the sheet and turns that answer back into a ReminderPref, or
 * nullopt when no value comes back.
 */
#include "care/ui/remind_setting_sheet.h"

#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/widget_support.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// Title and description are references to the care_text strings, so the table holds no copies of
// the text.
struct RemindOption {
    ReminderPref pref;
    const QString &title;
    const QString &description;
};

// Order matters: a pref's int value is both its button id in the group and its index into
// m_options, so the entries must follow the enum's value order.
const RemindOption kOptions[] = {
    {ReminderPref::QuietCard, care_text::kRemindQuietTitle, care_text::kRemindQuietBody},
    {ReminderPref::WeeklyDigest, care_text::kRemindDigestTitle, care_text::kRemindDigestBody},
    {ReminderPref::DayOf, care_text::kRemindDayOfTitle, care_text::kRemindDayOfBody},
    {ReminderPref::Off, care_text::kRemindOffTitle, care_text::kRemindOffBody},
};

// A one-pixel horizontal rule whose colour is reset to the theme's border colour each time the
// theme changes.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    onThemeChanged(line, [line] {
        line->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(veltoColors().border.name()));
    });
    return line;
}

} // namespace

RemindSettingSheet::RemindSettingSheet(ReminderPref current, QWidget *parent) : QWidget(parent), m_selection(current)
{
    setAccessibleName(care_text::kRemindTitle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(8);
    column->addWidget(
        themedLabel(care_text::kRemindTitle, this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    column->addWidget(divider(this));

    auto *group = new QButtonGroup(this);
    for (const RemindOption &option : kOptions) {
        auto *radio = new QRadioButton(option.title, this);
        radio->setFont(VeltoTextStyles::bodyLg().font());
        radio->setAccessibleDescription(option.description);
        radio->setChecked(option.pref == current);
        group->addButton(radio, int(option.pref));
        m_options.append(radio);
        column->addWidget(radio);
        auto *description =
            themedLabel(option.description, this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
        // The left margin lines the description up under the radio's label text rather than under
        // its indicator.
        description->setContentsMargins(26, 0, 0, 4);
        column->addWidget(description);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { select(ReminderPref(id)); });

    m_notice = new QLabel(care_text::kRemindNotice, this);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(12, 10, 12, 10);
    onThemeChanged(m_notice, [notice = m_notice] {
        const VeltoColors &c = veltoColors();
        notice->setFont(VeltoTextStyles::bodySm().font());
        notice->setStyleSheet(QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:8px;color:%3;}")
                                  .arg(c.warningSurface.name(QColor::HexArgb), c.warningBorder.name(QColor::HexArgb),
                                       c.warningText.name(QColor::HexArgb)));
    });
    column->addWidget(m_notice);
    column->addWidget(divider(this));
    column->addWidget(themedLabel(care_text::kRemindSealedNote, this, VeltoTextStyles::bodyXs(),
                                  &VeltoColors::textTertiary, Qt::AlignHCenter));

    m_save = new QPushButton(care_text::kSave, this);
    setButtonVariant(m_save, "filled");
    m_save->setMinimumHeight(48);
    connect(m_save, &QPushButton::clicked, this, &RemindSettingSheet::save);
    column->addWidget(m_save);
    // This runs only after m_notice exists, because select toggles its visibility; it shows or
    // hides the notice for the starting choice.
    select(current);
}

void RemindSettingSheet::select(ReminderPref pref)
{
    m_selection = pref;
    // Checking this radio unchecks the others, since a QButtonGroup is exclusive by default.
    m_options.at(int(pref))->setChecked(true);
    m_notice->setVisible(needsNotifications(pref));
}

// The int handed over here is what ask receives and converts back to a ReminderPref.
void RemindSettingSheet::save() { finishEnclosingSheet(this, int(m_selection)); }

QCoro::Task<std::optional<ReminderPref>> RemindSettingSheet::ask(QWidget *anchor, ReminderPref current)
{
    const QVariant answer =
        co_await VeltoBottomSheet::ask(anchor, new RemindSettingSheet(current), care_text::kRemindTitle);
    // An answer with no value yields nullopt instead of a pref.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return ReminderPref(answer.toInt());
}

} // namespace velto
