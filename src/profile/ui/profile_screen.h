#pragma once
// "/profile" and "/work/profile": the account of the active space as a card that
// opens the edit sheet, the work space's switch or the space picker, and the entries
// that lead to the other pages of the account.
#include "core/velto_api_client.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "ui/widgets/velto_quiet_card.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class ProfileApiService;
class RowsCard;
class TileRow;
class ToggleSwitch;
class VeltoBusyButton;

// The profile of the active space's account as this screen holds it: loaded when
// the screen opens (each visit anew), replaced by the answer of a save.
class MyProfileState : public ChangeNotifier {
    Q_OBJECT
public:
    explicit MyProfileState(AppContainer &c, QObject *parent = nullptr);
    const AsyncValue<AccountProfile> &value() const { return m_value; }
    void reload();
    // Sends the changes; on success the answer becomes the value. A failure reaches
    // the caller and leaves the value as it was.
    QCoro::Task<AccountProfile> patch(bool discoveryEnabled, std::optional<QString> displayName,
                                      std::optional<QString> username);

private:
    static QCoro::Task<> load(QPointer<MyProfileState> self, quint64 generation);

    AppContainer &m_c;
    AsyncValue<AccountProfile> m_value;
    quint64 m_generation = 0;
};

// The sheet that changes the nickname, the ID and whether others may find the user.
class ProfileEditSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 32;
    ProfileEditSheet(const AccountProfile &profile, MyProfileState *state, QWidget *parent = nullptr);

    QLineEdit *nicknameField() const { return m_nickname; }
    QLineEdit *usernameField() const { return m_username; }
    ToggleSwitch *discoverySwitch() const { return m_discovery; }
    VeltoBusyButton *saveButton() const { return m_save; }
    QString errorText() const;
    void save();

    // The text a failed save shows under the ID field.
    static QString failureText(const std::exception_ptr &error);

signals:
    void saved();

private:
    static QCoro::Task<> runSave(QPointer<ProfileEditSheet> self);
    void setError(const QString &text);

    QPointer<MyProfileState> m_state;
    QLineEdit *m_nickname;
    QLineEdit *m_username;
    QLabel *m_error;
    ToggleSwitch *m_discovery;
    VeltoBusyButton *m_save;
};

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    ProfileScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    MyProfileState &profile() { return *m_profile; }
    // What the card shows now.
    QString cardName() const;
    QString cardSub() const;
    QWidget *card() const { return m_card; }
    // The switch of the work space's card; null once the work space is on.
    ToggleSwitch *workEnableSwitch() const { return m_workSwitch; }
    QWidget *spaceButton(VeltoSpace space) const;
    // The entry titled `title`, or null when it is not shown.
    TileRow *entry(const QString &title) const;
    QStringList entryTitles() const;
    // The edit sheet while it is open.
    ProfileEditSheet *editSheet() const { return m_sheet; }

    void openEditSheet();
    // A work entry: switches to work first when needed, then opens `location`.
    void enterWork(const QString &location);

private:
    static QCoro::Task<> runEnableWork(QPointer<ProfileScreen> self);
    static QCoro::Task<> runEnterWork(QPointer<ProfileScreen> self, QString location);
    static QCoro::Task<> runVerify(QPointer<ProfileScreen> self);
    void buildSelector();
    void buildCard();
    void buildEntries();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    MyProfileState *m_profile;
    QVBoxLayout *m_column;
    QWidget *m_selector = nullptr;
    ToggleSwitch *m_workSwitch = nullptr;
    QWidget *m_lifeButton = nullptr;
    QWidget *m_workButton = nullptr;
    VeltoQuietCard *m_card = nullptr;
    QLabel *m_cardName = nullptr;
    QLabel *m_cardSub = nullptr;
    RowsCard *m_entries = nullptr;
    QWidget *m_cardHost = nullptr;
    QWidget *m_entriesHost = nullptr;
    QPointer<ProfileEditSheet> m_sheet;
};

} // namespace velto
