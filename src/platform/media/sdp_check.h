#pragma once
// A strict reader of session descriptions from the peer. The WebRTC engine takes
// nearly any text (an empty one trips an assertion inside it), so every remote
// description passes here first: it must parse line by line as SDP and carry the
// media lines its call needs.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

struct SdpMediaSection {
    QString kind; // "audio", "video", "application", ...
    int port = 0; // 0: the section is refused, unless it is bundle-only
    bool bundleOnly = false;
    QString proto; // "UDP/TLS/RTP/SAVPF", ...
    QStringList formats;
    std::optional<QString> mid;
    QHash<int, QString> rtpmap; // payload type -> "VP8/90000"

    // Refused by its side: port 0 without "a=bundle-only" (which rides on another line's transport).
    bool isRefused() const { return port == 0 && !bundleOnly; }
    // The payload type whose encoding name is `encoding` (case-insensitive), if any.
    std::optional<int> payloadFor(const QString &encoding) const;
};

struct SdpSummary {
    QList<SdpMediaSection> media;

    // The index of the media section whose mid is `mid`, if any.
    std::optional<int> indexOfMid(const QString &mid) const;
    // The index of the first section of this kind that is not refused, if any.
    std::optional<int> indexOfKind(const QString &kind) const;
};

inline constexpr int kMaxSdpLength = 100'000;

// Throws FormatError naming the first fault: empty or overlong text, a line that is
// not "<letter>=<value>", a first line other than "v=0", no origin line, no media
// line, or a media line whose port, protocol or formats do not parse.
SdpSummary parseSdpSummary(const QString &text);

// Throws FormatError unless every kind in `kinds` has a section that is not refused.
void requireSdpMedia(const SdpSummary &summary, const QStringList &kinds);

} // namespace velto
