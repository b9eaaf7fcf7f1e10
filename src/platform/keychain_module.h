#pragma once
// QtKeychain and what it brings on Linux (libsecret, GIO, GObject, libgcrypt: about
// 4 MiB resident) live in a module of their own, libvelto_keychain.so beside the
// program, opened by the first operation on the OS credential store that goes through
// it: a KDE session's (KWallet) or another system's. The Secret Service, elsewhere on
// Linux, is spoken directly (platform/secret_service_client.h).
//
// The module exports one KeychainBackend; the program reaches it only through
// KeychainCredentialStore (platform/keychain_credential_store.h).
#include <QString>

#include <functional>

namespace velto {

enum class KeychainOp { Read, Write, Remove };

struct KeychainOutcome {
    enum class Status { Ok, NotFound, Unavailable, AccessDenied, Other };
    Status status = Status::Other;
    int code = 0;    // the library's own error number, for messages
    QString message; // the library's description of a failure
    QString text;    // what a read found
};

class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // Starts one operation on `service` + `key` (`value` is written by Write only).
    // `done` runs once, from the calling thread's event loop, never inside this call.
    virtual void run(KeychainOp op, const QString &service, const QString &key, const QString &value,
                     std::function<void(const KeychainOutcome &)> done) = 0;
};

class KeychainModule {
public:
    // The module's file name; it is looked for beside the program only.
    static QString defaultFile();
    // The module's back end, opened on first use. Throws LibraryLoadError, every time,
    // while it cannot be opened (missing, unreadable, or without its entry point).
    static KeychainBackend &shared();
    // The back end when the module has been opened, else null; opens nothing.
    static KeychainBackend *loaded();
    // Which file (a path) `shared()` opens from now on, empty for the default; tests
    // name a missing one. Has no effect once the module is open.
    static void setFile(const QString &file);
};

} // namespace velto

// The one entry point the module exports; the program finds it by this name.
#define VELTO_KEYCHAIN_MODULE_ENTRY "velto_keychain_module_v1"
