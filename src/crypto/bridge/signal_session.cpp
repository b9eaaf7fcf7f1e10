/*
 * Holds one reference count of a native session object: release gives it back at most once, and
 * retainForCall adds a count per call while the handle is unreleased.
 */
#include "crypto/bridge/signal_session.h"
#include "crypto/bridge/native_errors.h"

namespace velto {

SignalSession::SignalSession(void *native, qint32 externalSize, SessionCountFns fns)
    : m_native(native), m_externalSize(externalSize), m_fns(fns)
{}

SignalSession::~SignalSession() { release(); }

void SignalSession::release()
{
    if (!m_native)
        return;
    // m_native is cleared before the release call, so a second release, or the destructor after
    // one, does nothing.
    void *native = m_native;
    m_native = nullptr;
    m_fns.release(native);
}

void *SignalSession::retainForCall() const
{
    if (!m_native)
        throw DisposedHandleError();
    m_fns.retain(m_native);
    return m_native;
}

} // namespace velto
