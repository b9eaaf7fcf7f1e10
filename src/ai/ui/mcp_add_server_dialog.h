#pragma once
// The dialog that adds one MCP server: the kind (a remote HTTPS address or a port
// on this computer), a name and the address or port. "추가" checks the fields and
// either shows the first problem under them or closes with the new entry.
#include "ai/mcp_server_store.h"

#include <QDialog>
#include <QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velto {

class McpAddServerDialog : public QDialog {
    Q_OBJECT
public:
    // Whether a host is the service's own; the current time in microseconds since the epoch.
    using OwnHost = std::function<bool(const QString &host)>;
    using NowMicros = std::function<qint64()>;

    McpAddServerDialog(QWidget *anchor, OwnHost ownHost, NowMicros now);

    // Opens the dialog over `anchor` and waits: the new entry, or none when it was
    // cancelled or closed.
    static QCoro::Task<std::optional<McpServerConfig>> ask(QWidget *anchor, OwnHost ownHost, NowMicros now);
    // The dialog open over the window of `anchor`, if any.
    static McpAddServerDialog *current(QWidget *anchor);

    // Checks the fields: the entry to add, or none after setting the error line.
    std::optional<McpServerConfig> check();
    void setKind(McpServerKind kind);
    McpServerKind kind() const { return m_kind; }

    QToolButton *remoteChoice() const { return m_remote; }
    QToolButton *loopbackChoice() const { return m_loopback; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *addressField() const { return m_address; }
    QLabel *addressLabel() const { return m_addressLabel; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *addButton() const { return m_add; }

signals:
    void added(const velto::McpServerConfig &entry);

private:
    void setError(const QString &error);

    OwnHost m_ownHost;
    NowMicros m_now;
    McpServerKind m_kind = McpServerKind::remote;
    QToolButton *m_remote;
    QToolButton *m_loopback;
    QLabel *m_nameLabel;
    QLineEdit *m_name;
    QLabel *m_addressLabel;
    QLineEdit *m_address;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_add;
};

} // namespace velto
