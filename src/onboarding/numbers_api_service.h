#pragma once
// Phone numbers the service issues to an account: listed, issued by tier, released.
#include "core/auth_session.h"
#include "core/rest_service.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class SpaceSessionService;

struct TelephonyNumber {
    QString numberId;
    QString number; // as the service formats it

    bool operator==(const TelephonyNumber &) const = default;

    // "number_id", "number", "number_type", "status" and "provisioned_at" must all be
    // text (the last three are checked, not kept); anything else is a FormatError.
    static TelephonyNumber fromJson(const Json &json);
};

class NumbersApiService : public RestService {
public:
    NumbersApiService(AuthSessionFacade auth, RestOptions options) : RestService(std::move(auth), std::move(options)) {}

    // GET /numbers: a JSON list of numbers in the order received (an empty body is an
    // empty list); one bad entry fails the whole list.
    QCoro::Task<QList<TelephonyNumber>> listNumbers() const;
    // POST /numbers with {"number_type"}: the issued number (an empty answer fails).
    QCoro::Task<TelephonyNumber> provisionNumber(QString numberType) const;
    // DELETE /numbers/{id}; the body is ignored.
    QCoro::Task<> releaseNumber(QString numberId) const;
};

std::shared_ptr<NumbersApiService> buildNumbersApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                          RestOptions options);

} // namespace velto
