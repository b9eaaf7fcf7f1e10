#pragma once
// A module the program opens on demand (media, inference, the keychain): a shared
// library beside the program only, opened by its first use, once, and never closed
// (what it brings keeps threads, registries or connections for the rest of the run).
// It exports one entry point that answers its back end.
#include <QMutex>
#include <QString>
#include <atomic>

namespace velto {

class OnDemandModuleBase {
public:
    // Which file (a path) is opened from now on, empty for the one beside the
    // program; tests name a missing one. Has no effect once the module is open.
    void setFile(const QString &file);

protected:
    using CallEntry = void *(*)(void *symbol);
    // `what` names the module in failures ("media module"), `tag` in the log.
    OnDemandModuleBase(const char *what, const char *entry, const char *defaultFile, const char *tag, CallEntry call);
    // The back end, the module opened on first use. Throws LibraryLoadError, every
    // time, while it cannot be opened (missing, unreadable, without its entry point,
    // or an entry point that answers nothing).
    void *backend();
    void *loadedBackend() const { return m_backend.load(); }

private:
    const char *m_what;
    const char *m_entry;
    const char *m_defaultFile;
    const char *m_tag;
    CallEntry m_call;
    QMutex m_mutex;
    QString m_file;
    std::atomic<void *> m_backend{nullptr};
};

template <class Backend>
class OnDemandModule final : public OnDemandModuleBase {
public:
    OnDemandModule(const char *what, const char *entry, const char *defaultFile, const char *tag)
        : OnDemandModuleBase(what, entry, defaultFile, tag, &callEntry)
    {}
    Backend &shared() { return *static_cast<Backend *>(backend()); }
    // The back end when the module has been opened, else null; opens nothing.
    Backend *loaded() const { return static_cast<Backend *>(loadedBackend()); }

private:
    static void *callEntry(void *symbol)
    {
        using Entry = Backend *(*)();
        return reinterpret_cast<Entry>(symbol)();
    }
};

} // namespace velto
