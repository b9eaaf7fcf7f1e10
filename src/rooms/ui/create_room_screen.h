#pragma once
// The form that opens a new community room: name, optional topic, category, entry
// mode (a password for password rooms), privacy and the lowest identity tier let in.
// On success it goes into the new room and offers the invite link and admin code
// once, copied only on request. Fields are checked when the button is pressed.
#include "router/navigator_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velto {

class AppContainer;
struct RoomResponse;

// The text shown for a failed creation: by the HTTP status and the "detail" code of
// the service's answer, never by the wording of an error text.
QString createRoomErrorText(std::exception_ptr failure);

// The field checks; the empty text when the value is acceptable.
QString validateRoomTitle(const QString &text);
QString validateRoomPassword(const QString &text);

class CreateRoomScreen : public QWidget {
    Q_OBJECT
public:
    CreateRoomScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *topicField() const { return m_topic; }
    QLineEdit *passwordField() const { return m_password; }
    QComboBox *categoryBox() const { return m_category; }
    QComboBox *tierBox() const { return m_tier; }
    QCheckBox *privateSwitch() const { return m_private; }
    QCheckBox *adultSwitch() const { return m_adult; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *entryModeButton(const QString &mode) const;
    QLabel *titleError() const { return m_titleError; }
    QLabel *passwordError() const { return m_passwordError; }
    QLabel *errorLabel() const { return m_error; }
    QString entryMode() const { return m_entryMode; }
    bool isSubmitting() const { return m_submitting; }

    void setEntryMode(const QString &mode);
    void submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool validate();
    QCoro::Task<> runSubmit();
    void refreshSubmit();

    AppContainer &m_container;
    QPointer<NavigatorModel> m_nav;
    QString m_entryMode = QStringLiteral("open");
    bool m_submitting = false;
    QLineEdit *m_title;
    QLabel *m_titleError;
    QLineEdit *m_topic;
    QComboBox *m_category;
    QButtonGroup *m_modes;
    QWidget *m_passwordBox;
    QLineEdit *m_password;
    QLabel *m_passwordError;
    QCheckBox *m_private;
    QComboBox *m_tier;
    QCheckBox *m_adult;
    QLabel *m_error;
    QPushButton *m_submit;
};

// Offers what a new room answered with that its creator needs to pass on: the invite
// link and the admin code, shown in a dialog whose "복사" puts them on the clipboard.
// Nothing opens when the room has neither. Answers the dialog, or null.
QWidget *showCreatedRoomSecrets(QWidget *anchor, const RoomResponse &room);

} // namespace velto
