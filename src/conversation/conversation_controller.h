#pragma once
// The state and operations of one open conversation, without its drawing: session
// set-up, the kept history with the newest pages, live pulls on delivery hints,
// read state, sending every kind of message, typing and drafts, and the message
// actions. The view reads the state, calls the operations with what its dialogs
// returned, tells the controller whether the list is at its bottom and follows the
// scroll requests.
//
// Everything runs on the UI thread; history reads and writes run on the history
// store's worker. One history operation (load, pull, older page) runs at a time.
#include "commerce/stickers_api_service.h"
#include "conversation/chat_message.h"
#include "conversation/conversation_events.h"
#include "conversation/history_store.h"
#include "core/auth_session.h"
#include "crypto/e2e_session_manager.h"
#include "foundation/app_container.h"
#include "foundation/build_config.h"
#include "foundation/clock.h"
#include "foundation/serial_gate.h"
#include "ui/connection_emblem_state.h"
#include "wallet/payment_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class ConversationsApiService;
class FrankingService;
class LocalMessageStore;

// The entries of a message's context menu, in order.
enum class MessageMenuEntry { Reply, Forward, Edit, Pin, Unpin, Delete, Report, Block };
QList<MessageMenuEntry> messageMenuEntries(const ChatMessage &message, std::optional<qint64> pinnedSeq, bool peerKnown);

// The reactions after the user chose `emoji` on a message: a take-back when it is
// the user's present reaction, else a new or replaced one.
QList<ReactionSummary> toggledReactions(const QList<ReactionSummary> &reactions, const QString &emoji);

// The report reasons: label and code, in the order shown.
struct ReportReason {
    QString label;
    QString code;
};
const QList<ReportReason> &reportReasons();

// The disappearing-timer choices: label and seconds (0: off).
struct TimerChoice {
    QString label;
    qint64 seconds;
};
const QList<TimerChoice> &disappearingChoices();

// The search sheet's filter: not deleted, text containing the trimmed, lower-cased
// query, newest first; nothing for a blank query.
QList<ChatMessage> filterSearch(const QList<ChatMessage> &corpus, const QString &query);

// The built-in animated stickers and the fallback glyphs of the picker.
const QStringList &builtInStickerAssets();
const QList<StickerItem> &fallbackGlyphStickers();
// The owned stickers the grid shows: those with a glyph or an image, pack by pack;
// the fallback glyphs when none remains.
QList<StickerItem> pickerStickers(const QList<OwnedPack> &packs);

// A conversation the forward sheet offers.
struct ForwardTarget {
    QString conversationId;
    QString label;
};

class ConversationController : public QObject {
    Q_OBJECT
public:
    // Rows of kept history shown at once and read per older page.
    static constexpr int kKeptPage = 200;
    static constexpr qint64 kPullDebounceMs = 150;
    static constexpr qint64 kTypingIntervalMs = 2000;
    static constexpr qint64 kPeerTypingMs = 6000;
    // Pictures above this size (a build setting) are refused before they are read.
    static constexpr qint64 kMaxImageBytes = qint64(VELTO_MAX_IMAGE_MB) * 1024 * 1024;

    ConversationController(AppContainer &container, QString conversationId,
                           std::optional<QString> peerAccountId = std::nullopt, QObject *parent = nullptr);
    ~ConversationController() override;

    // --- the state the view draws
    const QString &conversationId() const { return m_conversationId; }
    const QList<ChatMessage> &messages() const { return m_messages; }
    bool e2eReady() const { return m_e2eReady; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    ConnectionEmblemState emblemState() const { return m_emblemState; }
    std::optional<qint64> pinnedSeq() const { return m_pinnedSeq; }
    std::optional<qint64> disappearingTtl() const { return m_disappearingTtl; }
    std::optional<qint64> springSeq() const { return m_springSeq; }
    void clearSpringSeq() { m_springSeq.reset(); }
    const std::optional<ChatMessage> &replyTo() const { return m_replyTo; }
    qint64 peerReadSeq() const { return m_peerReadSeq; }
    bool peerTyping() const { return m_peerTyping; }
    bool speechAvailable() const { return m_speechAvailable; }
    const QString &composerText() const { return m_composerText; }
    const std::optional<QString> &peerAccountId() const { return m_peerAccountId; }
    const std::optional<QString> &myAccountId() const { return m_myAccountId; }
    const std::optional<QString> &myDeviceId() const { return m_myDeviceId; }
    const std::optional<QString> &peerIdentityKey() const { return m_peerIdentityKey; }
    const QHash<qint64, QString> &messageIds() const { return m_messageIds; }
    bool hasOlder() const { return m_hasOlder; }
    bool isOwnMessageRead(const ChatMessage &m) const { return m.isMine && m.seq <= m_peerReadSeq; }
    // "life" or "work".
    QString spaceKey() const;

    // --- lifecycle
    // Set-up: draft and dictation gate, then the session, the peer, the emblem, the
    // prekey top-up, the live streams and the first load.
    QCoro::Task<> start();
    // Releases timers and subscriptions and records the newest seq shown as read;
    // work already started runs to its end without changing the state.
    void close();
    bool isClosed() const { return m_closed; }

    // --- history
    QCoro::Task<> loadMessages();
    QCoro::Task<> pullAfterCursor();
    // The next older rows: kept ones first, then the server's older pages.
    QCoro::Task<> loadOlder();
    void onDeliveredHint(const MessageDeliveredEvent &event);
    void onPeerTyping(const TypingEvent &event);
    // The view says whether its list is at its bottom.
    void setAtBottom(bool atBottom) { m_atBottom = atBottom; }
    QCoro::Task<> refreshReadState();
    QCoro::Task<> refreshEmblemState();

    // --- composer
    void setComposerText(const QString &text);
    void setReplyTo(std::optional<ChatMessage> message);
    QCoro::Task<> sendMessage(QString text);
    QCoro::Task<> sendVoice(QString filePath, qint64 durationMs);
    QCoro::Task<> attachImage(bool viewOnce);
    // Sends a picture the user handed over without the picker (a dropped file, pasted
    // pixels) as one photo, under the same size limit as a picked one.
    QCoro::Task<> attachImageFile(QString path, bool viewOnce = false);
    QCoro::Task<> attachImageBytes(QByteArray bytes, QString mime, bool viewOnce = false);
    QCoro::Task<> sendSticker(StickerItem item);
    QCoro::Task<> sendStickerAsset(QString name);
    // Asks the wallet for the active space's address and, with one, shows `sheet`;
    // a request it returns is sent.
    using PaymentSheet = std::function<QCoro::Task<std::optional<PaymentRequest>>(QString address)>;
    QCoro::Task<> startPaymentRequest(PaymentSheet sheet);

    // --- message actions (the view's dialogs supply the answers)
    QCoro::Task<> handleEdit(ChatMessage message, QString newText);
    QList<ForwardTarget> forwardTargets() const;
    QCoro::Task<> handleForward(ChatMessage message, QString targetConversationId);
    QCoro::Task<> handleDelete(ChatMessage message);
    QCoro::Task<> handlePin(ChatMessage message);
    QCoro::Task<> unpin();
    QCoro::Task<> handleReaction(ChatMessage message, QString emoji);
    QCoro::Task<> handleReport(ChatMessage message, QString reasonCode);
    QCoro::Task<> handleBlock();
    QCoro::Task<> rename(QString alias);
    // The photo's bytes, or none (and the error strip) when it cannot be opened.
    QCoro::Task<std::optional<QByteArray>> openViewOnce(ChatMessage message);
    // After the viewer closed: the photo is gone here and on the server.
    QCoro::Task<> viewOnceClosed(ChatMessage message);
    QCoro::Task<> setDisappearing(qint64 seconds);
    // What the search sheet searches: the kept history and the shown messages.
    QCoro::Task<QList<ChatMessage>> searchCorpus();
    // Search through the whole kept history on its worker, newest first.
    QCoro::Task<QList<ChatMessage>> search(QString query);
    QHash<QString, MediaRef> albumsMediaMap() const;
    void scrollToSeq(qint64 seq);
    // A problem the view found (nothing to forward to) goes to the error strip.
    void showError(const QString &text) { setError(text); }

signals:
    void changed();
    void scrollToBottomRequested();
    void scrollToSeqRequested(qint64 seq);
    void composerTextReplaced(const QString &text);
    void snackRequested(const QString &text, int durationMs);

private:
    struct Sent {
        ChatMessage shown;
        QByteArray plaintext;
    };
    QCoro::Task<> initE2e();
    QCoro::Task<> restoreDraft();
    QCoro::Task<> initSpeech();
    QCoro::Task<> loadLocked();
    QCoro::Task<> pullLocked();
    QCoro::Task<QList<ChatMessage>> processItems(QList<MessageEnvelopeItem> items, bool dropMissingInRange);
    QCoro::Task<QList<PeerDeviceInfo>> peerDevices();
    QCoro::Task<bool> sendEnvelope(ChatMessage message, QByteArray plaintext);
    // Seals and uploads the bytes and sends them as a media message; a failure shows
    // as `failure` + the reason. Answers whether the server took the message.
    QCoro::Task<bool> sendMedia(QByteArray bytes, QString mime, std::optional<qint64> durationMs, bool viewOnce,
                                QString failure);
    QCoro::Task<QList<EncryptedEnvelope>> envelopesFor(QList<PeerDeviceInfo> devices, QString accountId,
                                                       QByteArray plaintext);
    QCoro::Task<> keepSent(ChatMessage shown, QString messageId, QByteArray plaintext);
    QCoro::Task<> retryPendingDeletes();
    void mergeIncoming(const QList<ChatMessage> &incoming, bool replace = false);
    void mergeOverriding(const QList<ChatMessage> &incoming);
    void writeLastMessageCache();
    void markNewestRead();
    ChatMessage fromKept(const KeptMessage &kept) const;
    HistoryScope scope() const;
    int slotOf(qint64 seq) const;
    void setError(const QString &text);
    void report(std::exception_ptr error, const QString &tag) const;
    void notify();
    ChatMessage provisional() const;
    QString nowIso() const;

    AppContainer &m_container;
    QString m_conversationId;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<HistoryStore> m_history;
    std::shared_ptr<LocalMessageStore> m_sentStore;
    std::shared_ptr<FrankingService> m_franking;
    std::shared_ptr<E2eSessionManager> m_e2e;
    std::shared_ptr<PreKeysApiService> m_preKeysApi;
    std::shared_ptr<ConversationsApiService> m_convApi;
    std::shared_ptr<ConversationEvents> m_events;
    VeltoSpace m_space = VeltoSpace::Life;

    std::optional<QString> m_myDeviceId;
    std::optional<QString> m_myAccountId;
    std::optional<QString> m_peerAccountId;
    std::optional<QList<PeerDeviceInfo>> m_peerDevices;
    std::optional<QList<PeerDeviceInfo>> m_ownDevices;
    std::optional<QString> m_peerIdentityKey;
    bool m_e2eReady = false;
    bool m_loading = false;
    std::optional<QString> m_error;
    ConnectionEmblemState m_emblemState = ConnectionEmblemState::Forming;
    QList<ChatMessage> m_messages;
    std::optional<qint64> m_springSeq;
    std::optional<ChatMessage> m_replyTo;
    std::optional<qint64> m_pinnedSeq;
    std::optional<qint64> m_disappearingTtl;
    bool m_speechAvailable = false;
    QString m_composerText;
    QHash<qint64, QString> m_messageIds;
    qint64 m_peerReadSeq = 0;
    bool m_peerTyping = false;
    ClockTimer m_peerTypingTimer;
    std::optional<qint64> m_lastTypingSentAtMs;
    ClockTimer m_pullDebounce;
    bool m_pullQueued = false;
    bool m_atBottom = true;
    bool m_hasOlder = false;
    bool m_closed = false;
    QList<QMetaObject::Connection> m_subscriptions;
    SerialGate m_historyGate;
    // Peer session set-up runs once at a time; sends that find no devices wait for it.
    SerialGate m_peerGate;
};

// Opens the controller of one conversation (the conversation screen's factory).
using ConversationControllerFactory =
    std::function<std::unique_ptr<ConversationController>(QString conversationId, std::optional<QString> peer)>;
VELTO_PROVIDER_KEY(conversationControllerFactoryProvider, ConversationControllerFactory);
ConversationControllerFactory conversationControllerFactoryProvider(AppContainer &c);

// The kept history of the device: in the local database file, or in memory while
// this run's credentials are.
VELTO_PROVIDER_KEY(historyStoreProvider, HistoryStore);
std::shared_ptr<HistoryStore> historyStoreProvider(AppContainer &c);

} // namespace velto
