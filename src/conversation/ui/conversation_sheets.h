#pragma once
// The sheets and pages the conversation screen opens: the report, forward,
// disappearing-timer and attach sheets, the message search, the sticker picker, the
// payment request, the view-once viewer, the trust panel page and the reaction row of
// the message menu. Each sheet answers what was chosen (nothing when dismissed by a
// click outside, Escape or a drag); the screen hands the answer to its controller.
#include "commerce/stickers_api_service.h"
#include "conversation/chat_message.h"
#include "conversation/conversation_controller.h"
#include "ui/widgets/velto_glyphs.h"
#include "router/trust_panel_args.h"
#include "wallet/payment_records.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QScrollArea;

namespace velto {

class NavigatorModel;

// A dense sheet row: an icon and a label, 48 pixels high; Enter or Space chooses it.
QPushButton *sheetRow(QWidget *parent, VeltoGlyph glyph, int iconSize, const QString &label,
                      std::optional<QColor> color = std::nullopt);

// The report reason's code, or none.
QCoro::Task<std::optional<QString>> askReportReason(QWidget *anchor);
// The chosen conversation's id, or none.
QCoro::Task<std::optional<QString>> askForwardTarget(QWidget *anchor, QList<ForwardTarget> targets);
// The chosen timer in seconds (0: off), or none; `current` is checked.
QCoro::Task<std::optional<qint64>> askDisappearing(QWidget *anchor, std::optional<qint64> current);

enum class AttachChoice { Photo, ViewOnce, Payment };
QCoro::Task<std::optional<AttachChoice>> askAttachChoice(QWidget *anchor);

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

// The sticker picker: the animated built-ins on top, the owned stickers below
// (fallback glyphs while none, or when the owned packs fail to load).
class StickerPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit StickerPickerSheet(AsyncProvider<QList<OwnedPack>> &owned, QWidget *parent = nullptr);

    // The grid's stickers as shown now (empty while loading).
    const QList<StickerItem> &gridItems() const { return m_items; }
    bool isLoading() const { return m_loading; }
    QList<QToolButton *> animatedButtons() const { return m_animated; }
    QList<QToolButton *> gridButtons() const { return m_cells; }

signals:
    void picked(const StickerItem &item);
    void animatedPicked(const QString &name);

private:
    void rebuild();

    QPointer<AsyncProvider<QList<OwnedPack>>> m_owned;
    QList<StickerItem> m_items;
    QList<QToolButton *> m_animated;
    QList<QToolButton *> m_cells;
    QWidget *m_gridHost;
    QWidget *m_skeleton = nullptr;
    bool m_loading = false;
};

// What the picker answered: a sticker of the grid or an animated built-in's name.
struct StickerChoice {
    std::optional<StickerItem> item;
    QString asset;
};
QCoro::Task<std::optional<StickerChoice>> askSticker(QWidget *anchor, AsyncProvider<QList<OwnedPack>> &owned);

// The payment request form: token, amount (digits and points only), memo.
class PaymentRequestSheet : public QWidget {
    Q_OBJECT
public:
    explicit PaymentRequestSheet(QString address, QWidget *parent = nullptr);

    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *memoField() const { return m_memo; }
    QPushButton *tokenButton(const QString &token) const;
    QPushButton *submitButton() const { return m_submit; }
    QLabel *errorLabel() const { return m_error; }
    QString token() const { return m_token; }
    // The amount field's suffix: the chosen token.
    QString suffix() const;
    // The request, or none (and the error shown) when the amount is not a number.
    std::optional<PaymentRequest> submit();

signals:
    void submitted(const PaymentRequest &request);

private:
    void setToken(const QString &token);

    QString m_address;
    QString m_token = QStringLiteral("USDC");
    QButtonGroup *m_tokens;
    QLineEdit *m_amount;
    QLabel *m_suffix;
    QLineEdit *m_memo;
    QLabel *m_error;
    QPushButton *m_submit;
};
QCoro::Task<std::optional<PaymentRequest>> askPaymentRequest(QWidget *anchor, QString address);

// The view-once photo, over the whole window on black; a click anywhere, its close
// button or Escape closes it.
class ViewOnceViewer : public QWidget {
    Q_OBJECT
public:
    ViewOnceViewer(QWidget *window, const QByteArray &bytes);
    ~ViewOnceViewer() override;
    // Opens over the window of `anchor`; `closed` tells when it goes.
    static ViewOnceViewer *open(QWidget *anchor, const QByteArray &bytes);
    // The viewer open over the window of `anchor`, if any.
    static ViewOnceViewer *current(QWidget *anchor);

    bool hasImage() const { return !m_image.isNull(); }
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
