#pragma once
// Carries a care share's card to its recipient: into the direct conversation with
// them (found, or made as the people screen makes one), in the active space, without
// opening that conversation on screen. The card goes as any message does from the
// conversation screen: sealed for each of the recipient's devices and the own other
// devices, franked, and kept in the own history, sent record and chat list preview.
// Nothing is marked read: the conversation was not looked at.
#include "care/care_share_card.h"
#include "foundation/app_container.h"

#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class CareShareCourier {
public:
    CareShareCourier(AppContainer &c, QString recipientAccountId);
    ~CareShareCourier();
    CareShareCourier(const CareShareCourier &) = delete;
    CareShareCourier &operator=(const CareShareCourier &) = delete;

    // Finds or makes the conversation and sets up the sessions with the recipient's
    // devices, so that a card can go before anything is asked of the service. Throws
    // when it cannot: no login in the active space, no devices of the recipient, or a
    // failed call.
    QCoro::Task<> prepare();
    // Sends the card (after `prepare`); false when it did not go, with the reason in
    // `failure`.
    QCoro::Task<bool> send(CareShareCard card);

    std::optional<QString> conversationId() const;
    std::optional<QString> failure() const;

private:
    struct Parts;
    AppContainer &m_c;
    QString m_recipient;
    std::unique_ptr<Parts> m_parts;
};

} // namespace velto
