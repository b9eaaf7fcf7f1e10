#pragma once
// The archived conversations: those the service archives and those archived on this
// device, in the order of the service's list. A locally archived one can be taken
// out of the archive; one archived by the service cannot, here. Pushed by the chat
// list as a page of its own.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "messaging/conversation_records.h"
#include "messaging/last_message_cache.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class NavigatorModel;

// One row: avatar, label above the preview, and on the right the time above the action.
class ArchivedRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    ArchivedRow(const ConversationListItem &item, const QString &label, const QString &preview, const QString &time,
                bool archivedLocally, QWidget *parent = nullptr);
    QString conversationId() const { return m_id; }
    // "보관 해제" for a locally archived conversation; null otherwise.
    QPushButton *unarchiveButton() const { return m_unarchive; }
    // "서버 보관" for one archived by the service only; null otherwise.
    QLabel *serverLabel() const { return m_server; }
    QLabel *labelLabel() const { return m_label; }
    QLabel *previewLabel() const { return m_preview; }
    QLabel *timeLabel() const { return m_time; }

signals:
    void openRequested(const QString &conversationId);
    void unarchiveRequested(const QString &conversationId);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    QString m_id;
    QLabel *m_label;
    QLabel *m_preview;
    QLabel *m_time;
    QPushButton *m_unarchive = nullptr;
    QLabel *m_server = nullptr;
};

class ArchivedConversationsScreen : public QWidget {
    Q_OBJECT
public:
    // `pageKey` is the pushed page this screen stands on (its back arrow closes it).
    ArchivedConversationsScreen(AppContainer &c, NavigatorModel &nav, quint64 pageKey, QWidget *parent = nullptr);

    QList<ArchivedRow *> rows() const { return m_rows; }
    QPushButton *backButton() const { return m_back; }
    QWidget *currentState() const;
    QWidget *skeleton() const { return m_skeleton; }
    QLabel *errorLabel() const { return m_error; }
    QWidget *emptyState() const { return m_empty; }

private:
    void rebuild();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    quint64 m_pageKey;
    AsyncProvider<QHash<QString, LastMessage>> *m_lastMessages;
    QPushButton *m_back;
    QStackedWidget *m_stack;
    QWidget *m_skeleton;
    QLabel *m_error;
    QWidget *m_empty;
    QWidget *m_listPage;
    QVBoxLayout *m_listLayout;
    QList<ArchivedRow *> m_rows;
};

} // namespace velto
