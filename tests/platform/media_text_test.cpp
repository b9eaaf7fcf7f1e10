// The texts the media layer reads from peers and settings: session descriptions, ICE
// candidates and ICE server entries.
#include "foundation/errors.h"
#include "platform/media/candidate_intake.h"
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

TEST(CandidateIntakeTest, TakesAddressesAndNeverNames)
{
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("candidate:1 1 udp 2122260223 192.0.2.7 54321 typ host"), true},
        {QStringLiteral("a=candidate:1 1 UDP 2122260223 192.0.2.7 54321 typ host"), true},
        {QStringLiteral("candidate:2 1 udp 1686052607 203.0.113.9 3478 typ srflx raddr 192.0.2.7 rport 54321"), true},
        {QStringLiteral("candidate:3 1 tcp 1518280447 2001:db8::7 9 typ host tcptype active"), true},
        {QStringLiteral("candidate:1 1 udp 2122260223 0b3c7e4a-1d2f-4c1b.local 54321 typ host"), false},
        {QStringLiteral("candidate:1 1 udp 2122260223 peer.example.com 54321 typ host"), false},
        {QStringLiteral("candidate:1 1 udp 2122260223 192.0.2 54321 typ host"), false},     // not four parts
        {QStringLiteral("candidate:1 1 udp 2122260223 192.0.2.256 54321 typ host"), false}, // not an octet
        {QStringLiteral("candidate:1 1 udp 2122260223 0x7f.0.0.1 54321 typ host"), false},
        {QStringLiteral("candidate:1 1 udp 2122260223 fe80::1%eth0 54321 typ host"), false},
        {QStringLiteral("candidate:1 1 udp 2122260223 192.0.2.7 54321"), false}, // no type
        {QStringLiteral("candidate:1 1 udp 2122260223 192.0.2.7 54321 type host"), false},
        {QStringLiteral("not a candidate"), false},
        {QStringLiteral("candidate:1 1 udp 1 192.0.2.7 9 typ host\x01"), false},
        {QStringLiteral("candidate:1 1 udp 1 192.0.2.7 9 typ host ") + QString(2048, QLatin1Char('x')), false},
    };
    for (const auto &[line, taken] : cases) {
        SCOPED_TRACE(line.left(80).toStdString());
        if (taken)
            EXPECT_NO_THROW(checkRemoteCandidateLine(line));
        else
            EXPECT_THROW(checkRemoteCandidateLine(line), ArgumentError);
    }
}

TEST(CandidateIntakeTest, ABudgetAdmitsSoManyPerSecondAndPerCall)
{
    CandidateBudget budget;
    int taken = 0;
    for (int i = 0; i < 1000; ++i)
        taken += budget.admit(5'000) ? 1 : 0;
    EXPECT_EQ(taken, CandidateBudget::kPerSecond);
    EXPECT_FALSE(budget.admit(5'999)); // still the same second
    for (qint64 second = 1; second <= 5; ++second)
        for (int i = 0; i < 1000; ++i)
            taken += budget.admit(5'000 + second * 1000) ? 1 : 0;
    EXPECT_EQ(taken, CandidateBudget::kPerCall);
    EXPECT_EQ(budget.admitted(), CandidateBudget::kPerCall);
    EXPECT_EQ(budget.dropped(), 6001 - CandidateBudget::kPerCall);
    budget.reset();
    EXPECT_TRUE(budget.admit(0));
}

TEST(CandidateIntakeTest, DescriptionsKeepOnlyUsableCandidatesAndSoManyOfThem)
{
    QString sdp = kOffer;
    sdp += QStringLiteral("a=candidate:1 1 udp 2122260223 192.0.2.7 54321 typ host\r\n"
                          "a=candidate:2 1 udp 2122260223 hidden-name.local 54321 typ host\r\n"
                          "a=end-of-candidates\r\n");
    int kept = -1;
    const QString out = keepUsableSdpCandidates(sdp, &kept);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(out, QString(sdp).remove(
                       QStringLiteral("a=candidate:2 1 udp 2122260223 hidden-name.local 54321 typ host\r\n")));
    EXPECT_EQ(parseSdpSummary(out).media.size(), 2);

    QString flood = kOffer;
    for (int i = 0; i < 500; ++i)
        flood += QStringLiteral("a=candidate:%1 1 udp 1 192.0.2.%2 %3 typ host\r\n").arg(i).arg(i % 250).arg(1000 + i);
    EXPECT_EQ(keepUsableSdpCandidates(flood, &kept).count(QLatin1String("a=candidate:")), CandidateBudget::kPerCall);
    EXPECT_EQ(kept, CandidateBudget::kPerCall);
    EXPECT_EQ(keepUsableSdpCandidates(kOffer), kOffer); // nothing to take out
}
