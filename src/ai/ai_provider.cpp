/*
 * Describes chat stream items for test output, builds the list of chat back ends, and finds a back
 * end by id. makeAiProviders builds the three key-taking vendor clients from the settings'
 * origins, sets their https-only rule from one setting, and then appends the local host client
 * last. kAiProviders keeps that list in the container under its own key. aiProviderById then looks
 * providers up in that list.
 */
#include "ai/ai_provider.h"

#include "ai/providers/anthropic_provider.h"
#include "ai/providers/google_provider.h"
#include "ai/providers/ollama_provider.h"
#include "ai/providers/openai_provider.h"

namespace velto {

QString describeDelta(const ChatDelta &delta)
{
    // Has one overload per ChatDelta alternative. std::visit needs every alternative handled, so a
    // new kind of delta without an overload here will not compile.
    struct Describe {
        QString operator()(const TextDelta &d) const { return QStringLiteral("text(%1)").arg(d.text); }
        QString operator()(const ThinkingDelta &d) const { return QStringLiteral("thinking(%1)").arg(d.text); }
        // The two-argument arg fills %1 and %2 in one pass, so a '%2' inside the id is not
        // substituted again.
        QString operator()(const ToolCallStart &d) const { return QStringLiteral("start(%1,%2)").arg(d.id, d.name); }
        QString operator()(const ToolCallDelta &d) const
        {
            return QStringLiteral("args(%1,%2)").arg(d.id, d.argumentsFragment);
        }
        QString operator()(const ToolCallEnd &d) const { return QStringLiteral("end(%1)").arg(d.id); }
        QString operator()(const UsageDelta &d) const
        {
            // An absent count prints as a dash: input 12 with no output count gives "usage(12,-)".
            const auto n = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
            return QStringLiteral("usage(%1,%2)").arg(n(d.inputTokens), n(d.outputTokens));
        }
        QString operator()(const Stop &d) const
        {
            // Indexed by the enum's underlying value, so the order must match StopReason's
            // declaration. For example, Stop{toolUse} is index 1, giving "stop(toolUse)".
            static const char *const names[] = {"endTurn", "toolUse", "maxTokens", "refusal"};
            return QStringLiteral("stop(%1)").arg(QLatin1String(names[int(d.reason)]));
        }
        QString operator()(const StreamError &d) const { return QStringLiteral("error(%1)").arg(d.message); }
    };
    return std::visit(Describe{}, delta);
}

AiProviderList makeAiProviders(const AppSettings &settings, AiTimeouts vendorTimeouts, AiTimeouts hostTimeouts)
{
    // Only the vendors go in this array, so the https rule in the loop below reaches them and not
    // the local host.
    const std::shared_ptr<AiProvider> vendors[] = {
        std::make_shared<AnthropicProvider>(settings.anthropicApiBase(), vendorTimeouts),
        std::make_shared<OpenAiProvider>(settings.openAiApiBase(), vendorTimeouts),
        std::make_shared<GoogleProvider>(settings.googleAiOrigin, vendorTimeouts),
    };
    AiProviderList out;
    for (const std::shared_ptr<AiProvider> &vendor : vendors) {
        // The https rule is the inverse of the setting: plainHttpVendors false makes each vendor
        // https-only.
        vendor->setHttpsOnly(!settings.plainHttpVendors);
        out.push_back(vendor);
    }
    // The host comes last, which keeps the listed order. setHttpsOnly is never called on it.
    out.push_back(std::make_shared<OllamaProvider>(QString::fromLatin1(OllamaProvider::kDefaultBaseUrl), hostTimeouts));
    return out;
}

std::shared_ptr<AiProviderList> kAiProviders(AppContainer &c)
{
    // Only the settings are passed, so the default time-outs apply: 15000/120000 ms for vendors
    // and 10000/120000 ms for the host.
    return c.get(kAiProvidersKey, [&c] { return std::make_shared<AiProviderList>(makeAiProviders(c.settings())); });
}

std::shared_ptr<const AiProvider> aiProviderById(const AiProviderList &providers, const QString &id)
{
    // A linear, case-sensitive scan that returns the first match.
    for (const auto &provider : providers)
        if (provider->id() == id)
            return provider;
    return nullptr;
}

std::shared_ptr<const AiProvider> aiProviderById(AppContainer &c, const QString &id)
{
    // Searches the container's shared list from kAiProviders.
    return aiProviderById(*kAiProviders(c), id);
}

} // namespace velto
