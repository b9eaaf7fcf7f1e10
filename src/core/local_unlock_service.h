#pragma once
#include "foundation/local_authenticator.h"

#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

// Asks the person at the computer to prove that they are the device's user before
// a sensitive step. Answers true only when the platform confirmed the user; every
// failure, a cancel, and a device that offers no local authentication answer false,
// and the caller shows its own failure text.
class LocalUnlockService {
public:
    // Reason texts that the platform prompt shows, per caller.
    static constexpr const char16_t *kReverifyReason = u"기존 신원으로 다시 로그인하려면 인증이 필요합니다.";
    static constexpr const char16_t *kAccountCreationReasonKo = u"계정을 보호하기 위해 본인 확인이 필요합니다.";
    static constexpr const char16_t *kAccountCreationReasonEn = u"We need to confirm it's you to protect your account.";
    static constexpr const char16_t *kStaffStepUpReason = u"민감 조치 승급 전 재인증";

    static QString reverifyReason() { return QString::fromUtf16(kReverifyReason); }
    static QString accountCreationReason(bool korean)
    {
        return QString::fromUtf16(korean ? kAccountCreationReasonKo : kAccountCreationReasonEn);
    }
    static QString staffStepUpReason() { return QString::fromUtf16(kStaffStepUpReason); }

    // `platform` may be null: the device then has no local authentication.
    explicit LocalUnlockService(std::shared_ptr<LocalAuthenticator> platform);

    // Whether the device offers local authentication; any failure answers false.
    QCoro::Task<bool> isSupported();
    QCoro::Task<bool> authenticate(QString reason);

private:
    std::shared_ptr<LocalAuthenticator> m_platform;
};

} // namespace velto
