#pragma once
// The consent client of the performance module, acting as the work login.
#include "core/rest_service.h"
#include "work/work_goal.h"

#include <QString>
#include <QCoroTask>

namespace velto {

class WorkConsentApiService : public RestService {
public:
    using RestService::RestService;

    // GET /work/consent/state.
    QCoro::Task<ConsentState> getConsentState() const;
    // POST /work/consent with the current consent version; the answer's body is not read.
    QCoro::Task<> recordConsent(QString consentType, QString action) const;
};

} // namespace velto
