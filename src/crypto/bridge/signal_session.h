#pragma once
#include <QtGlobal>
#include <memory>

namespace velto {

// The two reference-count entry points of the library's session objects.
struct SessionCountFns {
    void (*retain)(void *) = nullptr;
    void (*release)(void *) = nullptr;
};

// The program's handle of one native end-to-end session object. It owns exactly
// one count of the object's reference count and gives it back when it is released
// or destroyed. Passing it to a call takes a further count for the library, so the
// handle stays usable however many calls are outstanding. Not copyable: share it
// through std::shared_ptr.
class SignalSession {
public:
    SignalSession(void *native, qint32 externalSize, SessionCountFns fns);
    ~SignalSession();
    SignalSession(const SignalSession &) = delete;
    SignalSession &operator=(const SignalSession &) = delete;

    // Gives the count back now; any later use fails with a DisposedHandleError.
    void release();
    bool isReleased() const { return m_native == nullptr; }
    // The library's size hint of the native object, in bytes.
    qint32 externalSize() const { return m_externalSize; }

    // A new count of the native object for one call (DisposedHandleError once released).
    void *retainForCall() const;
    void (*releaseFn() const)(void *) { return m_fns.release; }

private:
    void *m_native;
    qint32 m_externalSize;
    SessionCountFns m_fns;
};

} // namespace velto
