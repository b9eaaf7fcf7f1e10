#pragma once
// The visible conversation: the app bar, the message list (one model over the
// controller's rows, drawn by a painting delegate, no widget per text message), the
// scroll-to-newest button and the compose bar. All state and server work stay in the
// `ConversationController`; this screen draws it, routes input to it and follows its
// scroll requests.
#include "conversation/conversation_controller.h"

#include <QAbstractListModel>
#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>
#include <optional>

class QListView;
class QToolButton;
class QLabel;
class QStackedWidget;

namespace velto {

class NavigatorModel;
class VeltoAppBar;
class VoiceRecorderButton;

// The label over a day's first message: "오늘" for today, else the date.
QString dayLabel(const QDate &day, const QDate &today);

// The list's rows: row 0 is the header (day label and connection line), row i the
// controller's message i - 1.
class ConversationRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, SeqRole, DayLabelRole, MineRole };
    enum Kind { Header, Message };

    explicit ConversationRowsModel(const ConversationController &controller, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The message of a row; null for the header and out-of-range rows.
    const ChatMessage *messageAt(int row) const;
    int rowOfSeq(qint64 seq) const;
    // Takes the controller's rows as they are now.
    void reload();
    void setToday(QDate today) { m_today = today; }

private:
    const ConversationController &m_controller;
    // The rows as the view last saw them: the controller's list changes before it
    // says so, and the view must find what it showed to keep it in place.
    QList<ChatMessage> m_rows;
    QDate m_today;
};

// Paints the header and the bubbles; heights depend on the view's width.
class ConversationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ConversationDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The bubble's outer width (margins included) in a list `width` pixels wide.
    static int bubbleOuterWidth(int width);
};

// The compose bar's text field: Enter sends, Shift+Enter breaks the line, and an
// input method's unfinished syllable counts as typed text.
class ComposeEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposeEdit(QWidget *parent = nullptr);
    // The text with the unfinished syllable at the caret.
    QString fullText() const;
    const QString &preedit() const { return m_preedit; }
    // Replaces the text, dropping any unfinished syllable, without a change notice.
    void replaceText(const QString &text);
    QSize sizeHint() const override;

signals:
    void sendRequested();
    void fullTextChanged(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void commitPreedit();
    QString m_preedit;
    bool m_quiet = false;
};

class ConversationScreen : public QWidget {
    Q_OBJECT
public:
    ConversationScreen(AppContainer &container, NavigatorModel &navigator, QString conversationId,
                       std::optional<QString> peer, QWidget *parent = nullptr);
    ~ConversationScreen() override;

    ConversationController &controller() const { return *m_controller; }
    QListView *list() const { return m_list; }
    ConversationRowsModel *rowsModel() const { return m_model; }
    ComposeEdit *composer() const { return m_composer; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *scrollDownButton() const { return m_scrollDown; }
    VeltoAppBar *appBar() const { return m_appBar; }
    QString title() const;
    // Distance of the list from its bottom in pixels.
    int distanceFromBottom() const;
    bool isAtBottom() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> start();
    QCoro::Task<> send();
    QCoro::Task<> loadOlder();
    QCoro::Task<> sendVoice(QString path, qint64 durationMs);
    void onChanged();
    void onScrolled();
    void updateHeaderAndControls();
    void scrollToBottom();
    void scrollToSeq(qint64 seq);
    void placeScrollDown();
    void openCall(const QString &type);
    void openMoreMenu();
    void openContextMenu(int row, const QPoint &globalPos);

    AppContainer &m_c;
    NavigatorModel &m_nav;
    std::unique_ptr<ConversationController> m_controller;
    VeltoAppBar *m_appBar = nullptr;
    QLabel *m_error = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_skeleton = nullptr;
    QListView *m_list = nullptr;
    ConversationRowsModel *m_model = nullptr;
    ConversationDelegate *m_delegate = nullptr;
    QLabel *m_typing = nullptr;
    QWidget *m_replyBar = nullptr;
    QLabel *m_replyText = nullptr;
    ComposeEdit *m_composer = nullptr;
    QToolButton *m_attach = nullptr;
    QToolButton *m_sticker = nullptr;
    QToolButton *m_send = nullptr;
    VoiceRecorderButton *m_voice = nullptr;
    QToolButton *m_scrollDown = nullptr;
    bool m_loadingOlder = false;
    bool m_relayingOut = false;
    bool m_userScrolled = false;
    bool m_sending = false;
};

} // namespace velto
