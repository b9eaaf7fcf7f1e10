#pragma once
// What the trust panel of one connection is opened with. The conversation pushes
// the panel for its peer with these as the navigation's extra value; the profile
// area, which builds the panel, reads them back.
#include <QMetaType>
#include <QString>
#include <optional>

namespace velto {

struct TrustPanelArgs {
    QString peerLabel;
    QString spaceKey; // "life" or "work"; empty from the profile's route
    std::optional<QString> myAccountId;
    std::optional<QString> peerAccountId;
    std::optional<QString> peerIdentityKey; // base64url, of the peer's first device
    bool fromSettings = false;

    bool operator==(const TrustPanelArgs &) const = default;
};

} // namespace velto

Q_DECLARE_METATYPE(velto::TrustPanelArgs)
