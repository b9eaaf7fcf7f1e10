#pragma once
// What a call takes in of the peer's ICE candidates. A peer has a handful of
// addresses; every candidate more is paired with each local one and checked, and
// the engine handles them one by one ahead of the answer, so a flood of them only
// delays the call and sends connectivity checks wherever the peer points. And a
// candidate is an address, never a name: the engine hands a ".local" name to the
// system's ordinary resolver, which may ask a DNS server and so tell it whom this
// device is calling. Names are therefore not resolved at all (nor through mDNS); a
// peer that hides its host addresses behind names is still reached through its
// reflexive addresses and the ones the connectivity checks discover.
#include <QString>
#include <QtGlobal>

namespace velto {

// Throws ArgumentError unless `line` is a candidate line ("candidate:..." or
// "a=candidate:...", at most 2,048 characters, no control characters, at least the
// eight fields up to the type) whose connection address is an IPv4 or IPv6 address
// written as digits.
void checkRemoteCandidateLine(const QString &line);

// The remote candidates one call admits: at most `kPerCall` in all and `kPerSecond`
// within any one second; the rest are dropped and the call goes on with those it has.
class CandidateBudget {
public:
    static constexpr int kPerCall = 100;
    static constexpr int kPerSecond = 50;

    // Whether one more candidate arriving at `nowMs` (a monotonic time) is taken in.
    bool admit(qint64 nowMs);
    // For a new call.
    void reset() { *this = CandidateBudget(); }
    int admitted() const { return m_admitted; }
    int dropped() const { return m_dropped; }

private:
    int m_admitted = 0;
    int m_dropped = 0;
    qint64 m_windowStartMs = 0;
    int m_inWindow = 0;
    bool m_windowOpen = false;
};

// The remote description with the candidate lines it may carry reduced to those
// `checkRemoteCandidateLine` accepts, at most `CandidateBudget::kPerCall` of them;
// `kept` (when given) receives how many stayed. Every other line stays as it is.
QString keepUsableSdpCandidates(const QString &sdp, int *kept = nullptr);

} // namespace velto
