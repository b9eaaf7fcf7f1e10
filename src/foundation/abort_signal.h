#pragma once
// A way to end a long request from outside it: whoever holds the signal (a stop
// button, a closing screen) fires it once, and every request that watches it ends
// at once, its connection closed, as if the answer had ended there.
#include <QObject>

namespace velto {

class AbortSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Fires once; later calls do nothing.
    void abort();
    bool isAborted() const { return m_aborted; }

signals:
    void aborted();

private:
    bool m_aborted = false;
};

} // namespace velto
