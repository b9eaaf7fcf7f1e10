#pragma once
// Creator endpoints of the fake service, per account (bearer required):
//   GET  /v1/creator/earnings        the account's `earnings` ({} when none was set)
//   GET  /v1/creator/sales           the account's `sales` (an empty array when none)
//   POST /v1/creator/payout-request  pays out the whole available balance: moves it to
//                                    "paid_krw" and answers {"payout_request_id",
//                                    "amount_krw", "status": "requested"}
// Every request is recorded by the service, so tests see whose bearer came.
#include "foundation/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace velto::test {

struct FakeCreator {
    QHash<QString, Json> earnings; // by account id
    QHash<QString, Json> sales;    // by account id
    QStringList payoutsBy;         // account ids, one per payout request
    int nextPayout = 1;
};

} // namespace velto::test
