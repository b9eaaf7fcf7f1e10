// Fuzzes what a call takes from its peer: ICE candidate texts and session
// descriptions (the strict reader that stands before the WebRTC engine, the intake
// of the candidates they carry, and the engine's own SDP parser on whatever the
// reader lets through). The first byte picks the path; nothing may crash, and what is
// read must read the same when written again.
#include "calls/call_candidate.h"
#include "foundation/errors.h"
#include "platform/media/candidate_intake.h"
#include "platform/media/sdp_check.h"

#include "fuzz_seeds.h"

#include <QString>
#include <cstdlib>
#include <gst/sdp/sdp.h>

namespace {

velto_fuzz::Bytes seed(const char *mode, const char *text)
{
    velto_fuzz::Bytes b(mode, mode + 1);
    for (const char *p = text; *p; ++p)
        b.push_back(uint8_t(*p));
    return b;
}

void fuzzCandidate(const QString &text)
{
    const auto candidate = velto::parseCandidate(text);
    if (!candidate)
        return;
    if (velto::parseCandidate(velto::candidateJson(*candidate)) != candidate)
        std::abort();
    if (candidate->candidate) {
        try {
            velto::checkRemoteCandidateLine(*candidate->candidate);
        } catch (const velto::ArgumentError &) {
        }
    }
}

// The candidates a description keeps are usable, within the bound, and keeping them
// again changes nothing.
void fuzzSdpCandidates(const QString &text)
{
    int kept = -1;
    const QString once = velto::keepUsableSdpCandidates(text, &kept);
    if (kept < 0 || kept > velto::CandidateBudget::kPerCall || once.size() > text.size())
        std::abort();
    int again = -1;
    if (velto::keepUsableSdpCandidates(once, &again) != once || again != kept)
        std::abort();
}

void fuzzSdp(const QString &text, uint8_t kinds)
{
    velto::SdpSummary summary;
    try {
        summary = velto::parseSdpSummary(text);
        QStringList required;
        if (kinds & 1)
            required << QStringLiteral("audio");
        if (kinds & 2)
            required << QStringLiteral("video");
        velto::requireSdpMedia(summary, required);
    } catch (const velto::FormatError &) {
        return;
    }
    for (const velto::SdpMediaSection &m : summary.media) {
        (void)m.payloadFor(QStringLiteral("VP8"));
        if (m.mid)
            (void)summary.indexOfMid(*m.mid);
    }
    // What the reader lets through goes on to the engine's parser.
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(text.toUtf8().constData(), &message) == GST_SDP_OK) {
        gchar *again = gst_sdp_message_as_text(message);
        g_free(again);
    }
    if (message)
        gst_sdp_message_free(message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 0x80) {
        fuzzSdpCandidates(text);
        fuzzSdp(velto::keepUsableSdpCandidates(text), data[0]);
    } else {
        fuzzCandidate(text);
    }
    return 0;
}

std::vector<velto_fuzz::Bytes> velto_fuzz::seeds()
{
    return {
        seed(
            "\x01",
            R"({"candidate":"candidate:1 1 UDP 2015364095 127.0.0.1 39173 typ host","sdpMid":"video0","sdpMLineIndex":0})"),
        seed("\x01", R"({"candidate":null,"sdpMid":null,"sdpMLineIndex":0.0})"),
        seed("\x01", R"({"candidate":"c","sdpMLineIndex":1e308})"),
        seed("\x01", "not json"),
        seed("\x01", R"({"candidate":"candidate:1 1 udp 2122260223 0b3c7e4a.local 54321 typ host","sdpMLineIndex":0})"),
        seed("\x83", "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE audio0 video1\r\n"
                     "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio0\r\na=rtpmap:111 OPUS/48000/2\r\n"
                     "a=ice-ufrag:abcd\r\na=ice-pwd:efghijklmnopqrstuvwxyz12\r\n"
                     "a=fingerprint:sha-256 AB:CD\r\na=candidate:1 1 UDP 1 127.0.0.1 9 typ host\r\n"
                     "m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=bundle-only\r\na=mid:video1\r\n"
                     "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack pli\r\n"),
        seed("\x81",
             "v=0\no=- 1 0 IN IP4 0.0.0.0\nm=audio 9 RTP/AVP 0 8\nm=application 9 DTLS/SCTP webrtc-datachannel\n"),
        seed("\x82", ""),
    };
}
