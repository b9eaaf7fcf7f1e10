#pragma once
// The member's own Anthropic key for the work space: what the AI features send and
// to whom, the key tested before it is stored, its masked form once stored, its
// removal (which takes the consent with it), and the ways on to the AI assistant.
#include "foundation/app_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class VeltoBusyButton;
class WorkMcpService;

class WorkAiSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // How long a copied key may stay on the clipboard.
    static constexpr int kClipboardClearMs = 30'000;

    WorkAiSettingsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~WorkAiSettingsScreen() override;

    // The stored key's masked form: the vendor's prefix, "••••" and the last four
    // characters; "••••" alone for a key of four characters or fewer.
    static QString mask(const QString &key);

    bool isStored() const { return m_stored; }
    bool isTested() const { return m_tested; }
    bool isTesting() const { return m_testing; }
    bool isObscured() const { return m_obscured; }
    QLineEdit *keyField() const { return m_field; }
    QToolButton *copyButton() const { return m_copy; }
    QToolButton *revealButton() const { return m_reveal; }
    VeltoBusyButton *testButton() const { return m_test; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *disconnectButton() const { return m_disconnect; }
    QPushButton *chatButton() const { return m_chat; }
    QPushButton *providersButton() const { return m_providers; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *successLabel() const { return m_success; }
    QLabel *maskedLabel() const { return m_masked; }
    QTimer *clipboardTimer() const { return m_clipboardTimer; }

    void validate();
    void save();
    void remove();
    void copyKey();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    // The cards of the page, top to bottom, and what the controls do.
    void buildPrivacyCard(QWidget *body, QVBoxLayout *list);
    void buildKeyCard(QWidget *body, QVBoxLayout *list);
    void buildKeyHeads(QFrame *keyCard, QVBoxLayout *column);
    void buildKeyField(QFrame *keyCard, QVBoxLayout *column);
    void buildKeyActions(QFrame *keyCard, QVBoxLayout *column);
    void buildAssistantLinks(QWidget *body, QVBoxLayout *list);
    void wireSignals();
    static QCoro::Task<> loadExistingKey(QPointer<WorkAiSettingsScreen> self, std::shared_ptr<WorkMcpService> ai);
    static QCoro::Task<> runValidate(QPointer<WorkAiSettingsScreen> self, std::shared_ptr<WorkMcpService> ai,
                                     QString key);
    static QCoro::Task<> runSave(QPointer<WorkAiSettingsScreen> self, std::shared_ptr<WorkMcpService> ai, QString key);
    static QCoro::Task<> runRemove(QPointer<WorkAiSettingsScreen> self, std::shared_ptr<WorkMcpService> ai);
    void setObscured(bool obscured);
    void edited();
    void render();
    void clearCopiedKey();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<WorkMcpService> m_ai;
    QLineEdit *m_field;
    QToolButton *m_copy;
    QToolButton *m_reveal;
    QWidget *m_inputHead;
    QWidget *m_storedHead;
    QLabel *m_masked;
    QLabel *m_error;
    QLabel *m_success;
    VeltoBusyButton *m_test;
    QPushButton *m_save;
    QWidget *m_storedTail;
    QPushButton *m_disconnect;
    QPushButton *m_chat;
    QPushButton *m_providers;
    QTimer *m_clipboardTimer;
    QString m_copied; // what this screen last put on the clipboard, until it is cleared
    bool m_obscured = true;
    bool m_stored = false;
    bool m_testing = false;
    bool m_tested = false;
    bool m_busy = false; // a save or a removal runs
};

} // namespace velto
