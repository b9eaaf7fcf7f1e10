#pragma once
// The two result families of the wallet. Expected failures come back as values with a
// short text for the user; callers tell the kinds apart by type and show the text.
#include <QString>
#include <optional>
#include <variant>

namespace velto {

template <class T>
struct WalletOk {
    T value;
};
template <class T>
struct WalletUnavailable {
    QString message;
    // Set when a transfer may have gone out all the same (its broadcast got no answer):
    // the hash the device computed, so that the user looks it up before sending again.
    std::optional<QString> txHash{};
};
template <class T>
using WalletResult = std::variant<WalletOk<T>, WalletUnavailable<T>>;

// Results of chain queries.
template <class T>
struct ChainRpcOk {
    T value;
};
template <class T>
struct ChainRpcUnavailable {
    QString message;
    // The request went out and no answer came in time: the node may have acted on it.
    bool outcomeUnknown = false;
};
template <class T>
using ChainRpcResult = std::variant<ChainRpcOk<T>, ChainRpcUnavailable<T>>;

// The value of an ok result, or null.
template <class T>
const T *okValue(const WalletResult<T> &r)
{
    const auto *ok = std::get_if<WalletOk<T>>(&r);
    return ok ? &ok->value : nullptr;
}
template <class T>
const T *okValue(const ChainRpcResult<T> &r)
{
    const auto *ok = std::get_if<ChainRpcOk<T>>(&r);
    return ok ? &ok->value : nullptr;
}

} // namespace velto
