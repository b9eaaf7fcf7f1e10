#pragma once
// "/profile/settings/focus": quiet mode's switch, its daily window and the contacts
// that always ring.
#include "foundation/app_container.h"
#include "foundation/provider_watch.h"

#include <QPointer>
#include <QTime>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QVBoxLayout;

namespace velto {

class ContactsListNotifier;
class FocusModeNotifier;
class NavigatorModel;
class TileRow;
class ToggleSwitch;

// Asks for a time of day: a window-modal dialog with the help text as its title;
// nothing when it is dismissed.
QCoro::Task<std::optional<QTime>> askTimeOfDay(QWidget *anchor, QString helpText, QTime initial);

class FocusSettingsScreen : public QWidget {
    Q_OBJECT
public:
    using TimePicker = std::function<QCoro::Task<std::optional<QTime>>(QWidget *, QString, QTime)>;

    FocusSettingsScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);
    ~FocusSettingsScreen() override;

    // Tests answer the pickers themselves.
    void setTimePicker(TimePicker picker) { m_picker = std::move(picker); }

    ToggleSwitch *enabledSwitch() const { return m_enabled; }
    TileRow *scheduleRow() const { return m_scheduleRow; }
    TileRow *clearRow() const { return m_clearRow; }
    // "loading", "error", "empty" or "list".
    QString contactsState() const { return m_contactsState; }
    // The always-ring rows as shown: each one's label and switch.
    QList<TileRow *> contactRows() const { return m_contactRows; }

    void pick();

    // How the window reads: "22:00 – 07:00" in the locale's short time format.
    static QString windowText(const QTime &start, const QTime &end);

private:
    static QCoro::Task<> runPick(QPointer<FocusSettingsScreen> self);
    void render();
    void renderContacts();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    FocusModeNotifier &m_focus;
    std::unique_ptr<ProviderWatch<ContactsListNotifier>> m_contactsWatch;
    TimePicker m_picker;
    ToggleSwitch *m_enabled;
    QWidget *m_scheduleCard;
    TileRow *m_scheduleRow = nullptr;
    TileRow *m_clearRow = nullptr;
    QWidget *m_contactsHost;
    QWidget *m_contactsCard = nullptr;
    QList<TileRow *> m_contactRows;
    QString m_contactsState;
};

} // namespace velto
