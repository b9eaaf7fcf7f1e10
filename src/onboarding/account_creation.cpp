#include "onboarding/account_creation.h"

#include "core/friendly_error.h"
#include "crypto/bridge/native_errors.h"
#include "foundation/errors.h"

#include <stdexcept>

namespace velto {

namespace {

Json record(const char *type, bool granted)
{
    Json r = Json::object();
    r["consent_type"] = type;
    r["policy_version"] = ss(kConsentPolicyVersion);
    r["granted"] = granted;
    return r;
}

bool isNotInitialised(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativeNotInitializedError &) {
        return true;
    } catch (...) {
    }
    const QString text = errorText(error);
    return text.contains(QLatin1String("has not been initialized")) ||
           text.contains(QLatin1String("has not been initialised"));
}

} // namespace

Json consentRecords(const OnboardingState &state)
{
    Json list = Json::array();
    list.push_back(record("terms_of_service", state.consentTerms));
    list.push_back(record("privacy_policy", state.consentPrivacy));
    list.push_back(record("age_14_plus", !state.isMinor));
    if (state.consentMarketing)
        list.push_back(record("marketing", true));
    return list;
}

bool isProgramError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StateError &) {
        return true;
    } catch (const ArgumentError &) {
        return true;
    } catch (const RangeError &) {
        return true;
    } catch (const std::logic_error &) {
        return true;
    } catch (const std::exception &) {
        return false;
    } catch (...) {
        return true;
    }
}

CreationFailure classifyCreationFailure(std::exception_ptr error, bool nativeBindingReady)
{
    if (!isProgramError(error))
        return isConnectionFailure(error) ? CreationFailure::unreachable : CreationFailure::registration;
    if (isNotInitialised(error) || !nativeBindingReady)
        return CreationFailure::nativeModule;
    return CreationFailure::accountCreation;
}

QString creationFailureMessage(CreationFailure failure, bool korean)
{
    switch (failure) {
    case CreationFailure::unreachable:
        return korean ? QStringLiteral("서버에 연결할 수 없습니다. 인터넷 연결을 확인해 주세요.")
                      : QStringLiteral("Can't reach the server. Please check your internet connection.");
    case CreationFailure::registration:
        return korean ? QStringLiteral("등록에 실패했습니다. 다시 시도해 주세요.")
                      : QStringLiteral("Registration failed. Please try again.");
    case CreationFailure::nativeModule:
        return korean ? QStringLiteral(
                            "암호화 모듈을 불러오지 못했습니다. 앱을 업데이트했는지 확인하고 다시 시도해 주세요.")
                      : QStringLiteral("Couldn't load the encryption module. Check that the app is up to date and try "
                                       "again.");
    case CreationFailure::accountCreation:
        return korean ? QStringLiteral("계정 생성에 실패했습니다. 다시 시도해 주세요.")
                      : QStringLiteral("Account creation failed. Please try again.");
    }
    return QString();
}

} // namespace velto
