#pragma once
// The client of the service's community-room API and the records it reads. Records
// are strict: a required key that is missing or of another type, or an optional key
// of another type, fails the whole record (and with it the whole call) with a
// FormatError. Keys a record does not keep are still type-checked. Whole numbers
// take any JSON number and keep its integer part.
#include "core/rest_service.h"
#include "foundation/app_container.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;
template <class T>
struct SpaceScoped;

// How a room's members split across the identity tiers, as fractions (0.25 is a
// quarter). Read from percentages, without clamping; an absent share is 0.
struct TrustBreakdown {
    double gold = 0;
    double persona = 0;
    double incognito = 0;

    bool operator==(const TrustBreakdown &) const = default;
    static TrustBreakdown fromJson(const Json &json);
};

// One room as the discovery list shows it.
struct RoomListItem {
    QString roomId{};
    QString title{};
    std::optional<QString> topic{};
    QString category = QStringLiteral("general");
    qint64 memberCount = 0;
    TrustBreakdown trustBreakdown;
    bool moderationBadge = false;
    bool isJoined = false;

    bool operator==(const RoomListItem &) const = default;
    static RoomListItem fromJson(const Json &json);
};

// One room as creation, detail, slow mode and announcement return it.
struct RoomResponse {
    QString roomId{};
    QString title{};
    std::optional<QString> inviteLink{};
    // A secret of the room's hosts: shown and copied on request, never logged.
    std::optional<QString> adminCode{};
    std::optional<QString> announcement{};
    std::optional<TrustBreakdown> trustBreakdown{};
    qint64 slowModeSeconds = 0; // 0: slow mode is off

    bool operator==(const RoomResponse &) const = default;
    static RoomResponse fromJson(const Json &json);
};

// "…" and the last 8 characters of a space id longer than 8; a shorter one as it is.
QString shortSpaceId(const QString &spaceId);

struct RoomMember {
    QString spaceId{};
    std::optional<QString> roomAlias{};
    QString trustLabel = QStringLiteral("incognito");
    QString role = QStringLiteral("member");
    qint64 messageCount = 0;
    bool isSelf = false;

    bool operator==(const RoomMember &) const = default;
    // The alias when it is not blank (untrimmed), else the shortened space id.
    QString displayName() const;
    bool isHost() const { return role == QLatin1String("owner") || role == QLatin1String("admin"); }
    static RoomMember fromJson(const Json &json);
};

struct JoinRequest {
    QString spaceId{};
    std::optional<QString> joinMessage{};

    bool operator==(const JoinRequest &) const = default;
    QString displayName() const { return shortSpaceId(spaceId); }
    static JoinRequest fromJson(const Json &json);
};

struct RoomMessage {
    QString messageId{};
    qint64 seq = 0;
    QString senderSpaceId{};
    QString trustLabel{}; // empty when the service names none
    QString senderRole = QStringLiteral("member");
    QString content{}; // decoded text; empty when it could not be decoded
    QString createdAt{};
    bool isModerated = false;

    bool operator==(const RoomMessage &) const = default;
    QString senderShort() const { return shortSpaceId(senderSpaceId); }
    static RoomMessage fromJson(const Json &json);
};

struct PollOption {
    QString optionId{};
    QString text{};
    qint64 voteCount = 0;

    bool operator==(const PollOption &) const = default;
    static PollOption fromJson(const Json &json);
};

struct PollOut {
    QString pollId{};
    QString creatorSpaceId{};
    QString question{};
    bool multiChoice = false;
    bool isClosed = false;
    qint64 totalVoters = 0;
    QList<PollOption> options{};
    QStringList myVotes{};

    bool operator==(const PollOut &) const = default;
    static PollOut fromJson(const Json &json);
};

// A topic of a room.
struct RoomSubchannel {
    QString subchannelId{};
    QString name{};

    bool operator==(const RoomSubchannel &) const = default;
    static RoomSubchannel fromJson(const Json &json);
};

struct RoomReport {
    QString reportId{};
    QString reason{};
    std::optional<QString> reasonDetail{};
    QString submittedAt{};

    bool operator==(const RoomReport &) const = default;
    static RoomReport fromJson(const Json &json);
};

// A message the service's rule filter matched, waiting for a host's decision. It
// keeps the message's id so that removing it can blur the message at once.
struct FlaggedMessage {
    QString flagId{};
    QString ruleCode{};
    std::optional<QString> matchedTerms{};
    std::optional<QString> messageId{};

    bool operator==(const FlaggedMessage &) const = default;
    static FlaggedMessage fromJson(const Json &json);
};

// The discovery list's query.
struct RoomsQuery {
    QString query{};
    QString category{};
    QString sort{};

    bool operator==(const RoomsQuery &) const = default;
    RoomsQuery copyWith(const QString &newSort) const { return {query, category, newSort}; }
};

// The service refused a message while the sender's slow-mode interval runs.
class SlowModeException : public VeltoError {
public:
    explicit SlowModeException(int retryAfter)
        : VeltoError(QStringLiteral("SlowModeException(retryAfter: %1)").arg(retryAfter)), m_retryAfter(retryAfter)
    {}
    int retryAfter() const { return m_retryAfter; }
    const char *typeName() const override { return "SlowModeException"; }

private:
    int m_retryAfter;
};

// The seconds of a 429's "retry-after" header: a decimal whole number, else 5.
int retryAfterSeconds(const std::optional<QByteArray> &header);

// A room's text on the wire: its UTF-8 bytes as padded standard base64 ("" for "").
QString encodeContent(const QString &text);

struct CreateRoomValues {
    QString title{};
    QString topic{};
    QString category = QStringLiteral("general");
    QString visibility = QStringLiteral("public");
    QString entryMode = QStringLiteral("open");
    QString password{};
    QString trustLevelRequired = QStringLiteral("incognito");
};

// What a join carries besides the tier: the alias, the room's password and the
// token of an invite link (each only when not empty).
struct JoinRoomValues {
    QString requestedTier{};
    QString roomAlias{};
    QString password{};
    QString inviteToken{};
};

class RoomsApiService : public RestService {
public:
    RoomsApiService(AuthSessionFacade auth, RestOptions options);

    // GET /rooms: "q", "category" (not "전체"), "sort" only when not empty; "limit" 50.
    virtual QCoro::Task<QList<RoomListItem>> listRooms(QString category, QString query, QString sort) const;
    virtual QCoro::Task<RoomResponse> createRoom(CreateRoomValues values) const;
    virtual QCoro::Task<RoomResponse> getRoom(QString roomId) const;
    // Answers {"status": "joined" | "pending_approval", "welcome"?}.
    virtual QCoro::Task<Json> joinRoom(QString roomId, JoinRoomValues values) const;
    virtual QCoro::Task<void> leaveRoom(QString roomId) const;
    virtual QCoro::Task<RoomResponse> setSlowMode(QString roomId, int seconds) const;
    // An absent announcement removes it.
    virtual QCoro::Task<RoomResponse> setAnnouncement(QString roomId, std::optional<QString> announcement) const;
    virtual QCoro::Task<Json> updateRoomAlias(QString roomId, QString alias) const;
    virtual QCoro::Task<QList<RoomMember>> getMembers(QString roomId) const;
    virtual QCoro::Task<void> warnMember(QString roomId, QString spaceId) const;
    virtual QCoro::Task<void> muteMember(QString roomId, QString spaceId) const;
    virtual QCoro::Task<void> kickMember(QString roomId, QString spaceId) const;
    virtual QCoro::Task<void> banMember(QString roomId, QString spaceId) const;
    virtual QCoro::Task<QList<JoinRequest>> listJoinRequests(QString roomId) const;
    virtual QCoro::Task<void> decideJoinRequest(QString roomId, QString spaceId, QString decision) const;
    // Newest first, at most 100; older than `cursor` when given; one topic when given.
    virtual QCoro::Task<QList<RoomMessage>> getMessages(QString roomId, std::optional<QString> subchannelId,
                                                        std::optional<qint64> cursor = std::nullopt) const;
    // Throws SlowModeException on a 429.
    virtual QCoro::Task<Json> sendMessage(QString roomId, QString clientMessageId, QString text) const;
    virtual QCoro::Task<void> reportMessage(QString roomId, QString messageId, QString reason) const;
    virtual QCoro::Task<void> takedownMessage(QString roomId, QString messageId) const;
    virtual QCoro::Task<QList<PollOut>> getPolls(QString roomId) const;
    virtual QCoro::Task<PollOut> createPoll(QString roomId, bool multiChoice, QStringList options,
                                            QString question) const;
    virtual QCoro::Task<PollOut> votePoll(QString roomId, QString pollId, QStringList optionIds) const;
    virtual QCoro::Task<PollOut> closePoll(QString roomId, QString pollId) const;
    virtual QCoro::Task<QList<RoomSubchannel>> listSubchannels(QString roomId) const;
    virtual QCoro::Task<RoomSubchannel> createSubchannel(QString roomId, QString name) const;
    virtual QCoro::Task<void> deleteSubchannel(QString roomId, QString subchannelId) const;
    virtual QCoro::Task<QList<RoomReport>> listReports(QString roomId) const;
    virtual QCoro::Task<void> actOnReport(QString roomId, QString reportId, QString action) const;
    virtual QCoro::Task<QList<FlaggedMessage>> listFlagged(QString roomId) const;
    virtual QCoro::Task<void> resolveFlagged(QString roomId, QString flagId, QString action) const;

    // The space id of the login this client acts as (empty when none): whose
    // messages and polls are "mine".
    QString mySpaceId() const { return m_mySpaceId; }

private:
    QCoro::Task<RestResponse> call(QByteArray method, QString path, std::optional<Json> body = std::nullopt) const;
    // The request, then its answer read as `T`: a list of records, one record, or the
    // body's map (Json); `what` names it in a format error.
    template <class T>
    QCoro::Task<T> read(QByteArray method, QString path, const char *what,
                        std::optional<Json> body = std::nullopt) const;
    QString m_mySpaceId;
};

std::shared_ptr<RoomsApiService> buildRoomsApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                      RestOptions options);

// Kept; rebuilt over the new login when the active space or its login changes.
VELTO_PROVIDER_KEY(roomsApiServiceProvider, SpaceScoped<RoomsApiService>);
std::shared_ptr<RoomsApiService> roomsApiServiceProvider(AppContainer &c);

} // namespace velto
