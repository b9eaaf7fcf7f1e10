#pragma once
// The fake service with its chain and Bitcoin balance service, and wallet clients
// pointed at them over plain loopback HTTP with a short receive time-out.
#include "wallet/bitcoin_service.h"
#include "wallet/evm_rpc.h"
#include "fake_chain.h"
#include "fake_service.h"
#include "run_task.h"

#include <gtest/gtest.h>
#include <memory>

namespace velto::test {

class ChainTest : public ::testing::Test {
protected:
    // Long enough for a loaded machine, short enough to wait out a silent endpoint.
    static int receiveMs() { return scaledWait(2500); }

    void SetUp() override { ASSERT_TRUE(service.start()); }

    FakeChain &chain() { return service.state<FakeChain>(); }

    ChainEndpointOptions rpcOptions() const
    {
        return {.url = service.origin() + QStringLiteral("/chain/base"),
                .connectTimeoutMs = 5000,
                .receiveTimeoutMs = receiveMs(),
                .requireHttps = false};
    }
    std::shared_ptr<EvmRpc> rpc() const { return std::make_shared<EvmRpc>(rpcOptions()); }
    std::shared_ptr<BitcoinService> bitcoin() const
    {
        return std::make_shared<BitcoinService>(
            ChainEndpointOptions{.url = service.origin() + QStringLiteral("/esplora/api"),
                                 .connectTimeoutMs = 5000,
                                 .receiveTimeoutMs = receiveMs(),
                                 .requireHttps = false});
    }

    FakeService service;
};

// Two Base addresses, the second in its checksummed mixed case.
inline const QString kAliceAddress = QStringLiteral("0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f");
inline const QString kBobAddress = QStringLiteral("0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045");

inline QString hexText(const QByteArray &b) { return QString::fromLatin1(b.toHex()); }

// The message of an unavailable result, or a note that it was ok.
template <class R>
QString failureOf(const R &result)
{
    return std::visit(
        [](const auto &r) -> QString {
            if constexpr (requires { r.message; })
                return r.message;
            else
                return QStringLiteral("<ok>");
        },
        result);
}

} // namespace velto::test
