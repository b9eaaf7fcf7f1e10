#pragma once
// The text table of the localised part of the interface, in Korean and English.
// Screens outside that part show fixed Korean texts whatever the locale.
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // "en" or "ko".
    virtual QString languageCode() const = 0;
    bool isKorean() const { return languageCode() == QLatin1String("ko"); }
    // For screens that carry their own Korean / English pair of a text.
    QString pick(const QString &korean, const QString &english) const { return isKorean() ? korean : english; }

    // Texts with parameters.
    virtual QString onboardingProgressStep(int step, int total) const = 0;
    virtual QString onboardingRecoveryWordOrdinal(int position) const = 0;
    virtual QString onboardingVerifyAgeLabel(int age) const = 0;
    virtual QString spaceMarkerSemantic(const QString &spaceName) const = 0;
    // `state` is "켜짐" or "꺼짐" and is not translated.
    virtual QString settingsAdultContentFilterSemanticLabel(const QString &state) const = 0;
    virtual QString conversationConnectionInfoLabel(const QString &peerName) const = 0;

    // Navigation bars and rails.
    virtual QString navMessages() const = 0;
    virtual QString navOpenChats() const = 0;
    virtual QString navShop() const = 0;
    virtual QString navPeople() const = 0;
    virtual QString navMe() const = 0;
    virtual QString navMyGoals() const = 0;
    virtual QString navTodo() const = 0;

    // Space marker strip.
    virtual QString spaceMarkerWorkDescription() const = 0;
    virtual QString spaceMarkerLifeDescription() const = 0;

    // Settings.
    virtual QString settingsRandomMatch() const = 0;
    virtual QString settingsAdultContentFilterTitle() const = 0;
    virtual QString settingsAdultContentFilterSubtitle() const = 0;
    virtual QString settingsAdultContentNeedsVerification() const = 0;
    virtual QString settingsAdultContentVerificationRequiredTitle() const = 0;
    virtual QString settingsAdultContentVerificationRequiredBody() const = 0;

    // Voice-letter composer.
    virtual QString voiceLetterUnavailableTitle() const = 0;
    virtual QString voiceLetterUnavailableBody() const = 0;
    virtual QString voiceLetterNotUnderstood() const = 0;
    virtual QString voiceLetterRecordButtonSemantic() const = 0;

    // Private-conversation notice.
    virtual QString privateConversationNoticeTitle() const = 0;
    virtual QString privateConversationNoticeBody() const = 0;
    virtual QString privateConversationNoticeDismiss() const = 0;

    // Open-chat mode switcher.
    virtual QString openChatVideoTabSemantic() const = 0;
    virtual QString openChatVideoComingSoon() const = 0;

    // Matching filter sheet.
    virtual QString matchingInterestsTitle() const = 0;
    virtual QString matchingInterestsHint() const = 0;
    // The sixteen interests, in display order.
    virtual QStringList matchingInterests() const = 0;

    // The table in force; a StateError when none was installed (a programming error).
    static const AppLocalizations &of();
    // The table in force, or null when none was installed.
    static const AppLocalizations *current();
    // Installs the table of a supported language ("en" or "ko") with the toolkit's own
    // translations for it (file dialogs, standard buttons) and tells every widget
    // (QEvent::LanguageChange) so that localised screens retranslate.
    static void install(const QString &languageCode);
};

class AppLocalizationsEn;
class AppLocalizationsKo;

// The supported languages, in order of preference.
QStringList supportedLanguageCodes();
// The lower-case language code of a locale name ("en_US", "en-Latn-US", "iw" ...),
// with deprecated codes replaced by their current ones ("iw" -> "he", "in" -> "id").
QString canonicalLanguageCode(const QString &localeName);
bool isSupportedLocale(const QString &localeName);
// The table for "en" or "ko" (country and script ignored); any other language is an ArgumentError.
const AppLocalizations &lookupAppLocalizations(const QString &localeName);
// The language to use: the preferred locale's language when supported, otherwise Korean;
// no preferred locale gives Korean.
QString resolveLanguage(const std::optional<QString> &preferredLocale);
// The same, preferring the user's override over the device's first locale.
QString resolveLanguage(const std::optional<QString> &overrideLocale, const QStringList &deviceLocales);
// The device's preferred locales, first one first.
QStringList deviceLocales();

// A won amount: "₩" and the absolute value with thousands separators ("₩1,234,567").
QString formatWon(qint64 amount);

} // namespace velto
