#include "app/startup_probe.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <time.h>

namespace velto {

namespace {

// -1: not read yet, 0: off, 1: first frame and memory, 2: also the marks.
int g_level = -1;

int level()
{
    if (g_level < 0) {
        const char *value = std::getenv("VELTO_STARTUP_PROBE");
        if (!value || !*value || (value[0] == '0' && value[1] == '\0'))
            g_level = 0;
        else
            g_level = std::atoi(value) >= 2 ? 2 : 1;
    }
    return g_level;
}

long long realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void writeLine(const char *what, long long value)
{
    std::printf("startup-probe %s %lld\n", what, value);
    std::fflush(stdout);
}

// A field of /proc/self/status in KiB ("VmRSS:   12345 kB"); -1 when missing.
long long statusKib(const QByteArray &status, const char *field)
{
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith(key))
            continue;
        const QByteArray digits = line.mid(key.size()).trimmed().split(' ').value(0);
        bool ok = false;
        const long long value = digits.toLongLong(&ok);
        return ok ? value : -1;
    }
    return -1;
}

// Watches every event until the first paint of a widget: nothing paints before the
// first window is exposed, so that paint belongs to the first window's first frame.
class FirstFrameFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::Show && !m_shown && static_cast<QWidget *>(watched)->isWindow()) {
            m_shown = true;
            StartupProbe::mark("first-show");
        } else if (event->type() == QEvent::Paint) {
            StartupProbe::mark("first-paint");
            qApp->removeEventFilter(this);
            // Widgets paint into the backing store, which is flushed to the window in
            // the same call; a posted event runs once that returned, and at high
            // priority before what the program queued for after its first frame.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }

protected:
    void customEvent(QEvent *) override { framed(); }

private:
    void framed()
    {
        writeLine("frame", realtimeNs());
        bool ok = false;
        int settle = qEnvironmentVariableIntValue("VELTO_STARTUP_PROBE_SETTLE_MS", &ok);
        if (!ok || settle < 0)
            settle = 1500;
        QTimer::singleShot(settle, this, [] {
            QFile status(QStringLiteral("/proc/self/status"));
            const QByteArray text = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
            writeLine("rss-kib", statusKib(text, "VmRSS"));
            writeLine("hwm-kib", statusKib(text, "VmHWM"));
            // Where the resident memory lies, mapping by mapping, for the benchmark's
            // breakdown (scripts/bench-startup.sh keeps it with VELTO_BENCH_KEEP=1).
            const QString smapsCopy = qEnvironmentVariable("VELTO_STARTUP_PROBE_SMAPS");
            if (!smapsCopy.isEmpty()) {
                QFile smaps(QStringLiteral("/proc/self/smaps"));
                QFile out(smapsCopy);
                if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                    out.write(smaps.readAll());
            }
            QCoreApplication::quit();
        });
    }

    bool m_shown = false;
};

} // namespace

void StartupProbe::installIfEnabled()
{
    if (level() == 0)
        return;
    mark("app-constructed");
    qApp->installEventFilter(new FirstFrameFilter(qApp));
}

void StartupProbe::mark(const char *label)
{
    if (level() < 2)
        return;
    std::printf("startup-probe mark %s %lld\n", label, realtimeNs());
    std::fflush(stdout);
}

} // namespace velto
