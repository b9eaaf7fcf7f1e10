#pragma once
// The reminder choice of one care day: four choices, a notice while the choice
// needs the platform's notifications (text only: nothing is asked of the platform),
// and "저장하기", which answers the selection. It talks to no service.
#include "care/care_event.h"

#include <QList>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;

namespace velto {

class RemindSettingSheet : public QWidget {
    Q_OBJECT
public:
    explicit RemindSettingSheet(ReminderPref current, QWidget *parent = nullptr);

    // Opens the sheet over `anchor`'s window: the saved choice, or nothing when dismissed.
    static QCoro::Task<std::optional<ReminderPref>> ask(QWidget *anchor, ReminderPref current);

    ReminderPref selection() const { return m_selection; }
    void select(ReminderPref pref);
    QRadioButton *optionButton(ReminderPref pref) const { return m_options.at(int(pref)); }
    QLabel *notice() const { return m_notice; }
    QPushButton *saveButton() const { return m_save; }

    // The choices that need the platform's notifications.
    static bool needsNotifications(ReminderPref pref)
    {
        return pref == ReminderPref::WeeklyDigest || pref == ReminderPref::DayOf;
    }

private:
    void save();

    ReminderPref m_selection;
    QList<QRadioButton *> m_options; // in the order of ReminderPref
    QLabel *m_notice;
    QPushButton *m_save;
};

} // namespace velto
