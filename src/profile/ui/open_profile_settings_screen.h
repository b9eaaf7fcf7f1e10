#pragma once
// "/profile/open-profile": switches the public card on or off, edits its
// introduction and whether it shows the verified badge, and copies its link.
#include "foundation/app_container.h"
#include "profile/open_profile_api_service.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace velto {

class NavigatorModel;
class ToggleSwitch;
class VeltoBusyButton;

class OpenProfileSettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBio = 300;
    OpenProfileSettingsScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    // "loading", "error" or "form".
    QString bodyState() const { return m_state; }
    ToggleSwitch *publicSwitch() const { return m_public; }
    ToggleSwitch *badgeSwitch() const { return m_badge; }
    QPlainTextEdit *bioField() const { return m_bio; }
    VeltoBusyButton *saveButton() const { return m_save; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *copyButton() const { return m_copy; }
    // The public link; a click opens the card it leads to.
    QPushButton *linkButton() const { return m_linkText; }
    // The link shown, or empty while the link block is hidden.
    QString shownLink() const;

    void load();
    void save();
    void copyUrl();
    void openCard();

    // The snack bar text of a failed save.
    static QString saveFailureText(const std::exception_ptr &error);

private:
    static QCoro::Task<> runLoad(QPointer<OpenProfileSettingsScreen> self);
    static QCoro::Task<> runSave(QPointer<OpenProfileSettingsScreen> self);
    void apply(const OwnOpenProfile &profile);
    void refresh();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    QString m_state;
    bool m_saving = false;
    bool m_isPublic = false;
    bool m_showVerified = false;
    std::optional<QString> m_link;

    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_error;
    QWidget *m_form;
    QPushButton *m_retry;
    ToggleSwitch *m_public;
    QLabel *m_publicSub;
    QPlainTextEdit *m_bio;
    QLabel *m_bioCounter;
    ToggleSwitch *m_badge;
    QLabel *m_badgeSub;
    QWidget *m_linkBlock;
    QPushButton *m_linkText;
    QPushButton *m_copy;
    VeltoBusyButton *m_save;
};

} // namespace velto
