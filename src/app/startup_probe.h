#pragma once
// A start-up probe for scripts/bench-startup.sh, shared by the application and the
// minimal comparison window (it depends on Qt Widgets only). It is off unless the
// environment variable VELTO_STARTUP_PROBE is set; when off, installIfEnabled()
// reads that one variable and does nothing else.
//
// When on, it writes to stdout, one line each:
//   startup-probe frame <ns>     CLOCK_REALTIME when the first frame of the first
//                                window was handed to the display
//   startup-probe rss-kib <n>    resident memory (VmRSS) after the settle time
//   startup-probe hwm-kib <n>    peak resident memory (VmHWM) until then
// and then quits the application. The settle time after the first frame is
// VELTO_STARTUP_PROBE_SETTLE_MS (1500 by default). With VELTO_STARTUP_PROBE=2 it
// also writes "startup-probe mark <label> <ns>" at each mark() and at the first
// show and paint, to find where start-up time goes.

namespace velto {

class StartupProbe {
public:
    // Call right after the QApplication is constructed.
    static void installIfEnabled();
    // A labelled timestamp, written only with VELTO_STARTUP_PROBE=2.
    static void mark(const char *label);
};

} // namespace velto
