#pragma once
// Where the user connects, tests and disconnects the AI vendors and the local model
// host: a key or host is tested before anything is stored, and the consent comes
// after a good test and before the store.
#include "ai/ai_provider.h"
#include "foundation/app_container.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velto {

class AiKeyStore;
class NavigatorModel;
class VeltoBusyButton;
class WpSkeletonList;

// The dialog that takes a key or a host and tests it with the provider before it
// closes with the trimmed text.
class AiConnectDialog : public QDialog {
    Q_OBJECT
public:
    AiConnectDialog(std::shared_ptr<const AiProvider> provider, QWidget *parent);

    QLineEdit *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *cancelButton() const { return m_cancel; }
    VeltoBusyButton *testButton() const { return m_test; }
    bool isBusy() const { return m_busy; }
    // The accepted text, once the test passed.
    std::optional<QString> acceptedText() const { return m_accepted; }

    // The test button: checks the field, asks the provider, closes on success.
    QCoro::Task<> testAndAccept();

    // Opens the dialog and waits: the accepted text, or none when it was cancelled
    // or went away.
    static QCoro::Task<std::optional<QString>> ask(QWidget *anchor, std::shared_ptr<const AiProvider> provider);

private:
    static QCoro::Task<> runTest(QPointer<AiConnectDialog> self, QString text);
    void setBusy(bool busy);

    std::shared_ptr<const AiProvider> m_provider;
    QLineEdit *m_field;
    QLabel *m_error;
    QPushButton *m_cancel;
    VeltoBusyButton *m_test;
    bool m_busy = false;
    std::optional<QString> m_accepted;
};

class AiProvidersScreen : public QWidget {
    Q_OBJECT
public:
    AiProvidersScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isConnected(const QString &providerId) const { return m_connected.value(providerId, false); }
    QLabel *stateLabel(const QString &providerId) const { return m_states.value(providerId); }
    QPushButton *actionButton(const QString &providerId) const { return m_actions.value(providerId); }
    WpSkeletonList *skeleton() const { return m_skeleton; }

    QCoro::Task<> refresh();
    QCoro::Task<> connectProvider(std::shared_ptr<const AiProvider> provider);
    QCoro::Task<> disconnectProvider(std::shared_ptr<const AiProvider> provider);

signals:
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    static QCoro::Task<> runRefresh(QPointer<AiProvidersScreen> self, std::shared_ptr<AiKeyStore> keys,
                                    std::shared_ptr<const AiProviderList> providers);
    static QCoro::Task<> runConnect(QPointer<AiProvidersScreen> self, std::shared_ptr<AiKeyStore> keys,
                                    std::shared_ptr<const AiProvider> provider);
    static QCoro::Task<> runDisconnect(QPointer<AiProvidersScreen> self, std::shared_ptr<AiKeyStore> keys,
                                       std::shared_ptr<const AiProvider> provider);
    void render();

    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<AiKeyStore> m_keys;
    std::shared_ptr<const AiProviderList> m_providers;
    QHash<QString, bool> m_connected;
    bool m_loading = true;
    WpSkeletonList *m_skeleton;
    QWidget *m_body;
    QWidget *m_list;
    QHash<QString, QLabel *> m_states;
    QHash<QString, QPushButton *> m_actions;
};

} // namespace velto
