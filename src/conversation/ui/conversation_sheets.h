#pragma once
// The sheets and pages the conversation screen opens: the report, forward,
// disappearing-timer and attach sheets, the message search, the view-once viewer,
// the trust panel page and the reaction row of the message menu. Each sheet
// answers what was chosen (nothing when dismissed by a click outside, Escape or a
// drag); the screen hands the answer to its controller.
#include "conversation/chat_message.h"
#include "conversation/conversation_controller.h"
#include "conversation/ui/message_kind_view.h"
#include "ui/widgets/velto_glyphs.h"
#include "router/trust_panel_args.h"

#include <QImage>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QScrollArea;

namespace velto {

class NavigatorModel;
class VeltoBottomSheet;

// A dense sheet row: an icon and a label, 48 pixels high; Enter or Space chooses it.
QPushButton *sheetRow(QWidget *parent, VeltoGlyph glyph, int iconSize, const QString &label,
                      std::optional<QColor> color = std::nullopt);
// A thin line between parts of a sheet.
QWidget *sheetDivider(QWidget *parent);

// The report reason's code, or none.
QCoro::Task<std::optional<QString>> askReportReason(QWidget *anchor);
// The chosen conversation's id, or none.
QCoro::Task<std::optional<QString>> askForwardTarget(QWidget *anchor, QList<ForwardTarget> targets);
// The chosen timer in seconds (0: off), or none; `current` is checked.
QCoro::Task<std::optional<qint64>> askDisappearing(QWidget *anchor, std::optional<qint64> current);

// What the attach sheet answered: an action to run, or the remedy of an unavailable
// one to open.
struct ComposerChoice {
    int index = 0;
    bool remedy = false;
};
// The attach sheet: one entry per action, in order; the chosen one, or none.
// An action with a reason in `unavailable` (by index) is shown disabled with the
// reason under its label, and cannot be chosen; its remedy, when it has one, can.
QCoro::Task<std::optional<ComposerChoice>> askComposerAction(QWidget *anchor, QList<ComposerAction> actions,
                                                             QHash<int, QString> unavailable = {});

// Searches the conversation as the query changes; a result row chosen (a click, or
// Enter in the list) closes the sheet with its seq. The search runs through
// `searcher`, which answers the matches newest first; answers to older queries that
// arrive late are dropped.
class MessageSearchSheet : public QWidget {
    Q_OBJECT
public:
    using Searcher = std::function<QCoro::Task<QList<ChatMessage>>(QString query)>;
    explicit MessageSearchSheet(Searcher searcher, QWidget *parent = nullptr);
    // A sheet over a fixed list of messages (filtered as the controller filters).
    static Searcher over(QList<ChatMessage> corpus);

    QLineEdit *field() const { return m_field; }
    QListWidget *results() const { return m_results; }
    QLabel *emptyLabel() const { return m_empty; }
    // The seq of each result row, in order.
    QList<qint64> resultSeqs() const;
    // True while a search is under way.
    bool isSearching() const { return m_pending > 0; }

signals:
    void chosen(qint64 seq);
    void resultsShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> runSearch(QString query, quint64 generation);

    Searcher m_searcher;
    QLineEdit *m_field;
    QListWidget *m_results;
    QLabel *m_empty;
    quint64 m_generation = 0;
    int m_pending = 0;
};
QCoro::Task<std::optional<qint64>> askMessageSearch(QWidget *anchor, MessageSearchSheet::Searcher searcher);

// The whole text of a message too long for its bubble, read-only in a tall sheet:
// spoilers stay covered, and the text is held in paragraphs of bounded length so
// only what is in view is laid out. Escape, a tap outside or a drag closes it.
VeltoBottomSheet *openFullText(QWidget *anchor, const QString &text);

// The view-once photo, over the whole window on black; a click anywhere, its close
// button or Escape closes it. The photo comes decoded (off the UI thread); a null
// one leaves the page black with its note.
class ViewOnceViewer : public QWidget {
    Q_OBJECT
public:
    ViewOnceViewer(QWidget *window, QImage image);
    ~ViewOnceViewer() override;
    // Opens over the window of `anchor`; `closed` tells when it goes.
    static ViewOnceViewer *open(QWidget *anchor, QImage image);
    // The viewer open over the window of `anchor`, if any.
    static ViewOnceViewer *current(QWidget *anchor);

    bool hasImage() const { return !m_image.isNull(); }
    QSize imageSize() const { return m_image.size(); }
    QToolButton *closeButton() const { return m_close; }
    void finish();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QImage m_image;
    QToolButton *m_close;
    QPointer<QWidget> m_focusBefore;
    bool m_closed = false;
};

// Pushes the trust panel that another area registered for the route
// "/profile/trust-panel", with `args` as the extra value, and waits until it
// closes. Without a registered panel nothing opens.
QCoro::Task<> openTrustPanel(AppContainer &c, NavigatorModel &nav, TrustPanelArgs args);

// The emoji offered on top of the message menu, in order (at most six).
const QStringList &quickReactions();

// A row of emoji buttons; Left and Right move between them, Enter or Space chooses.
class ReactionRow : public QWidget {
    Q_OBJECT
public:
    // `mine` is the user's present reaction, drawn as chosen.
    explicit ReactionRow(const std::optional<QString> &mine, QWidget *parent = nullptr);
    QList<QToolButton *> buttons() const { return m_buttons; }

signals:
    void chosen(const QString &emoji);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QToolButton *> m_buttons;
};

} // namespace velto
