// The texts the media layer reads from peers and settings: session descriptions and
// ICE server entries.
#include "foundation/errors.h"
#include "platform/media/ice_config.h"
#include "platform/media/sdp_check.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

const QString kOffer = QStringLiteral("v=0\r\n"
                                      "o=- 1 0 IN IP4 0.0.0.0\r\n"
                                      "s=-\r\n"
                                      "t=0 0\r\n"
                                      "a=group:BUNDLE audio0 video1\r\n"
                                      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                      "a=mid:audio0\r\n"
                                      "a=rtpmap:111 OPUS/48000/2\r\n"
                                      "m=video 0 UDP/TLS/RTP/SAVPF 96 97\r\n"
                                      "a=bundle-only\r\n"
                                      "a=mid:video1\r\n"
                                      "a=rtpmap:97 H264/90000\r\n"
                                      "a=rtpmap:96 VP8/90000\r\n");

} // namespace

TEST(SdpCheckTest, ReadsMediaLinesMidsAndPayloads)
{
    const SdpSummary s = parseSdpSummary(kOffer);
    ASSERT_EQ(s.media.size(), 2);
    EXPECT_EQ(s.media[0].kind, QStringLiteral("audio"));
    EXPECT_EQ(s.media[1].mid, QStringLiteral("video1"));
    EXPECT_FALSE(s.media[1].isRefused()); // bundle-only rides on the first line's port
    EXPECT_EQ(s.media[1].payloadFor(QStringLiteral("vp8")), 96);
    EXPECT_EQ(s.media[0].payloadFor(QStringLiteral("VP8")), std::nullopt);
    EXPECT_EQ(s.indexOfMid(QStringLiteral("video1")), 1);
    EXPECT_NO_THROW(requireSdpMedia(s, {QStringLiteral("audio"), QStringLiteral("video")}));
    QString lf = kOffer;
    lf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    EXPECT_EQ(parseSdpSummary(lf).media.size(), 2);
}

TEST(SdpCheckTest, RefusesWhatIsNotADescriptionOfItsCall)
{
    struct Case {
        const char *what;
        QString text;
    };
    QString refusedVideo = kOffer;
    refusedVideo.replace(QLatin1String("a=bundle-only\r\n"), QString());
    const std::vector<Case> bad{
        {"empty", QString()},
        {"garbage", QStringLiteral("garbage")},
        {"first line", QStringLiteral("o=- 1 0 IN IP4 0.0.0.0\r\nv=0\r\nm=audio 9 RTP/AVP 0\r\n")},
        {"no origin", QStringLiteral("v=0\r\nm=audio 9 RTP/AVP 0\r\n")},
        {"no media", QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\n")},
        {"bad port", QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\nm=audio 99999 RTP/AVP 0\r\n")},
        {"payload over 127", QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\nm=audio 9 RTP/AVP 300\r\n")},
        {"no formats", QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\nm=audio 9 RTP/AVP\r\n")},
        {"control character", QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\x01\r\nm=audio 9 RTP/AVP 0\r\n")},
        {"blank line", QStringLiteral("v=0\r\n\r\no=- 1 0 IN IP4 0.0.0.0\r\nm=audio 9 RTP/AVP 0\r\n")},
        {"too long", QStringLiteral("v=0\r\n") + QString(kMaxSdpLength, QLatin1Char('a'))},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(parseSdpSummary(c.text), FormatError);
    }
    // A voice answer to a video call lacks the video line; a refused line does not count.
    QString voiceOnly = kOffer.left(kOffer.indexOf(QLatin1String("m=video")));
    EXPECT_THROW(requireSdpMedia(parseSdpSummary(voiceOnly), {QStringLiteral("audio"), QStringLiteral("video")}),
                 FormatError);
    EXPECT_THROW(requireSdpMedia(parseSdpSummary(refusedVideo), {QStringLiteral("video")}), FormatError);
}

TEST(IceConfigTest, TurnsEntriesIntoTheEngineForm)
{
    const QList<IceServer> servers{
        {{QStringLiteral("stun:stun.example.org:19302"), QStringLiteral("stun:second.example.org")}, {}, {}},
        {{QStringLiteral("turn:turn.example.org:3478?transport=udp"), QStringLiteral("turns:[2001:db8::1]:5349")},
         QStringLiteral("1700000000:alice"),
         QStringLiteral("p@ss/w:rd+=")},
        {{QStringLiteral("turn:nocreds.example.org:3478")}, {}, {}},
        {{QStringLiteral("http://not-ice.example.org"), QStringLiteral("stun:bad host:1"),
          QStringLiteral("turn:h:70000")},
         QStringLiteral("u"),
         QStringLiteral("p")},
    };
    const EngineIceServers out = engineIceServers(servers);
    EXPECT_EQ(out.stunServer, QStringLiteral("stun://stun.example.org:19302"));
    EXPECT_EQ(out.turnServers,
              QStringList({QStringLiteral("turn://1700000000%3Aalice:p%40ss%2Fw%3Ard%2B%3D@turn.example.org:3478?"
                                          "transport=udp"),
                           QStringLiteral("turns://1700000000%3Aalice:p%40ss%2Fw%3Ard%2B%3D@[2001:db8::1]:5349")}));
}
