#pragma once
#include "foundation/build_config.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

namespace velto {

// Transfers of media bytes to and from storage URLs. Large media may take as long
// as their size needs at the rate floor; a transfer that stalls or drips is cut off,
// so that it releases its connection.
struct MediaTransferSettings {
    int connectTimeoutMs = 10'000; // until the connection carries the request
    int silenceTimeoutMs = 15'000; // longest time without a byte moving either way
    qint64 maxDownloadBytes = qint64(256) * 1024 * 1024;
    // After the first silence time-out, the average rate a transfer must keep: n bytes
    // get at most 15 s + n / this.
    qint64 minBytesPerSecond = qint64(VELTO_MEDIA_MIN_RATE_KIB) * 1024;
};

// What one picture decode may cost. Pictures come from peers and web pages, so each
// bound holds whatever the file's header claims.
struct PictureLimits {
    // Pixels the decoder works on (the source, before any scaling), checked against
    // the header and again against what the decoder produced.
    qint64 maxPixels = qint64(VELTO_PICTURE_MAX_MEGAPIXELS) * 1'000'000;
    int maxEdge = 32'768;
    // Memory one decode may take: the image reader's allocation limit and the
    // decoder's own working memory as the header lets it be estimated.
    int memoryMb = VELTO_PICTURE_DECODE_MB;
    // After this the decoder gets no more input and the picture counts as undecodable.
    int timeMs = VELTO_PICTURE_DECODE_MS;
};

// The media content service: its limits, the memory of its cache and where decrypted
// audio goes while it plays.
struct MediaContentSettings {
    PictureLimits pictures;
    qint64 cacheBytes = qint64(VELTO_MEDIA_CACHE_MB) * 1024 * 1024;
    // Pool threads that decode at once; with `pictures.memoryMb` this bounds the memory
    // of all decodes together.
    int decodeThreads = 2;
    QString tempDir; // empty: the platform's temporary folder
};

// Build-time settings of one container; tests point them at the fake service.
struct AppSettings {
    QString apiOrigin = QStringLiteral(VELTO_API_ORIGIN); // scheme://host[:port]
    quint16 wsPort = VELTO_WS_PORT;
    QString dataDir; // preferences and other files; empty: the platform's app data folder
    // The assistant's other vendors, as Anthropic's below: by default the local fake's
    // vendor modules. OpenAI's chat API lives under "/v1" of its origin; Google's API
    // takes its paths from the origin itself. The user's key goes there and nowhere else.
    QString openAiOrigin = QStringLiteral(VELTO_OPENAI_ORIGIN);
    QString googleAiOrigin = QStringLiteral(VELTO_GOOGLE_AI_ORIGIN);
    // Whether the AI vendors (and the work AI features on Anthropic's key) may be
    // reached over plain http: only in a development build, whose fake vendors speak
    // it on loopback. Otherwise a key goes to an https origin or nowhere.
    bool plainHttpVendors = VELTO_DEV_BUILD != 0;
    QString openAiApiBase() const { return openAiOrigin + QStringLiteral("/v1"); }
    // The OS credential store's service name under which every secret is kept.
    QString credentialService = QStringLiteral("velto");
    // The guardian-verification vendor (scheme://host[:port]); by default the local fake.
    QString guardianVendorOrigin = QStringLiteral(VELTO_GUARDIAN_VENDOR_ORIGIN);
    // Anthropic's Messages API (scheme://host[:port] and an optional path prefix, before
    // "/v1"); by default the local fake's vendor module. The member's own key goes
    // there and nowhere else.
    QString anthropicOrigin = QStringLiteral(VELTO_ANTHROPIC_ORIGIN);
    // The service's web pages (full terms, privacy policy).
    QString webOrigin = QStringLiteral(VELTO_WEB_ORIGIN);
    MediaTransferSettings mediaTransfers;
    MediaContentSettings mediaContent;
    // The wallet's outside endpoints: the Base network's JSON-RPC endpoint and the
    // Bitcoin balance service's API base (before "/address/..."); by default the local
    // fake's. Outside a development build both must be https. Every call to them ends
    // after `walletReceiveTimeoutMs` without a whole answer.
    QString baseRpcUrl = QStringLiteral(VELTO_BASE_RPC_URL);
    QString btcApiBase = QStringLiteral(VELTO_BTC_API_BASE);
    int walletReceiveTimeoutMs = VELTO_WALLET_RECEIVE_TIMEOUT_MS;

    QString apiBase() const { return apiOrigin + QStringLiteral("/v1"); }
    QString anthropicApiBase() const { return anthropicOrigin + QStringLiteral("/v1"); }
};

// The typed name of one provider. Declared beside the provider's accessor with
// VELTO_PROVIDER_KEY, so the key's name is always the accessor's name and a
// misspelt or mistyped override does not compile.
template <class T>
class ProviderKey {
public:
    using Type = T;
    explicit constexpr ProviderKey(const char *name) : m_name(name) {}
    constexpr const char *name() const { return m_name; }

private:
    const char *m_name;
};

// `VELTO_PROVIDER_KEY(fooProvider, Foo)` declares `fooProviderKey`, the key of the
// accessor `fooProvider` whose container slot holds a `Foo`.
#define VELTO_PROVIDER_KEY(accessor, ...)                                                                              \
    inline constexpr ::velto::ProviderKey<__VA_ARGS__> accessor##Key { #accessor }

// The provider container: owns every service of the program and creates each on
// first use. An area exposes each provider as a free function beside its key:
// services as `std::shared_ptr<Foo> fooProvider(AppContainer &)`, state holders
// as `Foo &fooProvider(AppContainer &)`. Tests replace a provider before its
// first use with `override`. Services are destroyed with the container, newest
// first.
class AppContainer : public QObject {
    Q_OBJECT
public:
    explicit AppContainer(AppSettings settings = {}, QObject *parent = nullptr);
    ~AppContainer() override;

    const AppSettings &settings() const { return m_settings; }

    // The provider's instance, made by `make` on first use.
    template <class T, class Make>
    std::shared_ptr<T> get(const ProviderKey<T> &key, Make &&make)
    {
        const QString name = QLatin1String(key.name());
        auto it = m_slots.find(name);
        if (it != m_slots.end())
            return cast<T>(name, *it);
        std::shared_ptr<T> made = std::forward<Make>(make)();
        m_slots.insert(name, Slot{made, &typeid(T)});
        m_order.append(name);
        return made;
    }

    // The instance if the provider was created or overridden, else null.
    template <class T>
    std::shared_ptr<T> peek(const ProviderKey<T> &key) const
    {
        const QString name = QLatin1String(key.name());
        auto it = m_slots.find(name);
        return it == m_slots.end() ? nullptr : cast<T>(name, *it);
    }

    template <class T>
    void override(const ProviderKey<T> &key, std::type_identity_t<std::shared_ptr<T>> instance)
    {
        const QString name = QLatin1String(key.name());
        if (!m_slots.contains(name))
            m_order.append(name);
        m_slots.insert(name, Slot{std::move(instance), &typeid(T)});
    }

    // Drops a provider so that the next read builds it again (auto-disposed providers).
    template <class T>
    void dispose(const ProviderKey<T> &key)
    {
        disposeName(QLatin1String(key.name()));
    }

    // The providers an area offers, named with a reader that creates each one; the
    // composition root declares them and the start-up test reads every one.
    void declare(const char *name, std::function<void(AppContainer &)> read);
    template <class Accessor>
    void declare(const char *name, Accessor accessor)
    {
        declare(name, std::function<void(AppContainer &)>([accessor](AppContainer &c) { (void)accessor(c); }));
    }
    QStringList declaredProviders() const;
    // Reads the declared provider `name`; false when no such provider was declared.
    bool readDeclared(const QString &name);

private:
    struct Slot {
        std::any value;
        const std::type_info *type;
    };
    template <class T>
    static std::shared_ptr<T> cast(const QString &name, const Slot &slot)
    {
        if (*slot.type != typeid(T))
            throw std::logic_error("provider " + name.toStdString() + " read with another type");
        return std::any_cast<std::shared_ptr<T>>(slot.value);
    }
    void disposeName(const QString &name);

    AppSettings m_settings;
    QHash<QString, Slot> m_slots;
    QStringList m_order;
    std::vector<std::pair<QString, std::function<void(AppContainer &)>>> m_declared;
};

// Declares an accessor under its own name: VELTO_DECLARE_PROVIDER(c, fooProvider).
// The accessor's name is taken as written: it cannot stand in parentheses.
#define VELTO_DECLARE_PROVIDER(container, accessor)                                                                    \
    (container).declare(#accessor, &accessor) // NOLINT(bugprone-macro-parentheses)

} // namespace velto
