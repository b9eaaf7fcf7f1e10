#pragma once
// The form that creates a care day or edits one, shown in a bottom sheet. Saving
// writes through the care client (which seals the label) and reloads both care
// loaders; a failure keeps everything entered and says why in a snack bar. A day
// created whose name did not reach it is said to be saved, and the sheet then edits
// it, so saving again names it instead of making a second day. An
// event whose label did not open on this device opens with the name empty: it must
// be typed anew, so the stand-in is never sealed over the stored label.
#include "care/care_event.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velto {

class AppContainer;
class VeltoBusyButton;

class EventRegisterSheet : public QWidget {
    Q_OBJECT
public:
    EventRegisterSheet(AppContainer &c, std::optional<CareEvent> event, QWidget *parent = nullptr);

    // Opens the sheet over `anchor`'s window; completes when it closes. A saved sheet
    // has reloaded the care loaders itself.
    static QCoro::Task<> ask(QWidget *anchor, AppContainer &c, std::optional<CareEvent> event = std::nullopt);

    // The years the year box offers: this year down to 99 years back, then `own`
    // when it lies further back, so that an edit keeps it.
    static QList<int> yearItems(int currentYear, std::optional<int> own);

    bool isEdit() const { return m_event.has_value(); }
    bool isSaving() const { return m_saving; }
    CareEventKind kind() const { return m_kind; }
    CareEventSpace space() const { return m_space; }
    ReminderPref reminderPref() const { return m_pref; }
    // The request the form would send now (the label trimmed).
    CareEventRequest request() const;

    QLabel *titleLabel() const { return m_title; }
    QPushButton *closeButton() const { return m_close; }
    QAbstractButton *kindChip(CareEventKind kind) const { return m_kindChips.at(int(kind)); }
    QLineEdit *customField() const { return m_custom; }
    QLineEdit *labelField() const { return m_label; }
    QComboBox *monthBox() const { return m_monthBox; }
    QComboBox *dayBox() const { return m_dayBox; }
    QCheckBox *yearCheck() const { return m_yearCheck; }
    QComboBox *yearBox() const { return m_yearBox; }
    QAbstractButton *spaceSegment(CareEventSpace space) const { return m_spaceSegments.at(int(space)); }
    QCheckBox *vipSwitch() const { return m_vip; }
    QPushButton *remindButton() const { return m_remind; }
    VeltoBusyButton *saveButton() const { return m_save; }

    void save();

private:
    // The sections of the form, top to bottom, and its first state.
    void buildKindSection(QWidget *form, QVBoxLayout *column);
    void buildWhoseSection(QWidget *form, QVBoxLayout *column);
    void buildDateSection(QWidget *form, QVBoxLayout *column);
    void buildSpaceSection(QWidget *form, QVBoxLayout *column);
    void buildVipRow(QWidget *form, QVBoxLayout *column);
    void buildReminderAndSave(QWidget *form, QVBoxLayout *column);
    void fillForm();
    void setKind(CareEventKind kind);
    void setSpace(CareEventSpace space);
    void setPref(ReminderPref pref);
    static QCoro::Task<> runSave(QPointer<EventRegisterSheet> self, CareEventRequest request);
    static QCoro::Task<> openRemindSheet(QPointer<EventRegisterSheet> self);
    // After a create whose day exists without its name: the sheet edits that day.
    void becomeEdit(CareEvent event);
    void close(bool saved);

    AppContainer &m_c;
    std::optional<CareEvent> m_event;
    CareEventKind m_kind = CareEventKind::Birthday;
    CareEventSpace m_space = CareEventSpace::Life;
    ReminderPref m_pref = ReminderPref::QuietCard;
    bool m_saving = false;

    QLabel *m_title;
    QPushButton *m_close;
    QList<QAbstractButton *> m_kindChips; // in the order of CareEventKind
    QLineEdit *m_custom;
    QLineEdit *m_label;
    QComboBox *m_monthBox;
    QComboBox *m_dayBox;
    QCheckBox *m_yearCheck;
    QComboBox *m_yearBox;
    QList<QAbstractButton *> m_spaceSegments; // in the order of CareEventSpace
    QCheckBox *m_vip;
    QPushButton *m_remind;
    QLabel *m_remindText;
    VeltoBusyButton *m_save;
};

} // namespace velto
