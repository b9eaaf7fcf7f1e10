/*
 * The English table. Every method returns a fixed English text, and the parameterised ones put
 * their argument into the text. `lookupAppLocalizations` hands out one shared instance for "en"
 * and "en"-prefixed locale names.
 */
#pragma once
#include "ui/l10n/app_localizations.h"

namespace velto {

class AppLocalizationsEn final : public AppLocalizations {
public:
    // `install` reports this code and loads the toolkit translations for it. `isKorean` compares
    // against it, so `pick` returns the English member of a pair for this table.
    QString languageCode() const override { return QStringLiteral("en"); }

    QString onboardingProgressStep(int step, int total) const override
    {
        // The chained `arg` calls fill %1 and then %2. For example, step 2 of total 5 gives "Step
        // 2 of 5".
        return QStringLiteral("Step %1 of %2").arg(step).arg(total);
    }
    QString onboardingRecoveryWordOrdinal(int position) const override
    {
        // Only the number is inserted, with no ordinal suffix: position 3 gives "Word 3".
        return QStringLiteral("Word %1").arg(position);
    }
    QString onboardingVerifyAgeLabel(int age) const override { return QStringLiteral("Age %1").arg(age); }
    QString spaceMarkerSemantic(const QString &s) const override
    {
        // Plain concatenation, so a space name containing "%1" is shown exactly as written. For
        // example, "Work" gives "Current space: Work. Tap to switch".
        return QStringLiteral("Current space: ") + s + QStringLiteral(". Tap to switch");
    }
    QString settingsAdultContentFilterSemanticLabel(const QString &w) const override
    {
        // `w` arrives as the untranslated Korean state, so this English label ends in a Korean
        // word.
        return QStringLiteral("Allow adult content in random match, ") + w;
    }
    QString conversationConnectionInfoLabel(const QString &p) const override
    {
        // The peer name is appended unchanged at the end of the label.
        return QStringLiteral("View connection info with ") + p;
    }

    QString navMessages() const override { return QStringLiteral("Messages"); }
    QString navOpenChats() const override { return QStringLiteral("Open chats"); }
    QString navShop() const override { return QStringLiteral("Shop"); }
    QString navPeople() const override { return QStringLiteral("People"); }
    QString navMe() const override { return QStringLiteral("Me"); }
    QString navMyGoals() const override { return QStringLiteral("My goals"); }
    QString navTodo() const override { return QStringLiteral("To-do"); }

    QString spaceMarkerWorkDescription() const override { return QStringLiteral("Work space · separated"); }
    QString spaceMarkerLifeDescription() const override { return QStringLiteral("Personal space"); }

    QString settingsRandomMatch() const override { return QStringLiteral("Random match"); }
    QString settingsAdultContentFilterTitle() const override { return QStringLiteral("Allow adult content"); }
    QString settingsAdultContentFilterSubtitle() const override
    {
        // The two adjacent literals are joined into one string at compile time.
        return QStringLiteral("Off by default. This is a preference, not a guarantee — VELTO doesn't scan content. "
                              "Report and block are always available.");
    }
    QString settingsAdultContentNeedsVerification() const override
    {
        return QStringLiteral("Requires age verification");
    }
    QString settingsAdultContentVerificationRequiredTitle() const override
    {
        return QStringLiteral("Age verification required");
    }
    QString settingsAdultContentVerificationRequiredBody() const override
    {
        return QStringLiteral(
            "Only age-verified (18+) accounts can turn this on. Verify your age in your profile first.");
    }

    QString voiceLetterUnavailableTitle() const override
    {
        return QStringLiteral("Voice letters aren't available on this device");
    }
    QString voiceLetterUnavailableBody() const override
    {
        // A single literal split over two source lines, read as one sentence pair.
        return QStringLiteral(
            "Before sending, voice letters are checked for safety entirely on your device. This device "
            "doesn't support that on-device check, so sending is turned off here.");
    }
    QString voiceLetterNotUnderstood() const override
    {
        return QStringLiteral("Couldn't make out the recording. Please try again.");
    }
    QString voiceLetterRecordButtonSemantic() const override
    {
        return QStringLiteral("Voice letter record button, press and hold to start");
    }

    QString privateConversationNoticeTitle() const override
    {
        return QStringLiteral("VELTO knows nothing about this conversation.");
    }
    QString privateConversationNoticeBody() const override
    {
        return QStringLiteral("Not that you're talking, and not what you're saying.");
    }
    QString privateConversationNoticeDismiss() const override { return QStringLiteral("Dismiss"); }

    QString openChatVideoTabSemantic() const override
    {
        return QStringLiteral("Video call tab, coming soon, disabled");
    }
    QString openChatVideoComingSoon() const override
    {
        return QStringLiteral("Video call isn't ready yet. Voice call and chat are still available.");
    }

    QString matchingInterestsTitle() const override { return QStringLiteral("Interests"); }
    // The "up to 5" limit is only stated in the text and is not enforced by this table.
    QString matchingInterestsHint() const override { return QStringLiteral("Weighted lightly in matching · up to 5"); }
    QStringList matchingInterests() const override
    {
        // Sixteen entries, as the base class declares. The interests are shown in this order.
        return {QStringLiteral("Romance"),  QStringLiteral("Friendship"), QStringLiteral("Daily life"),
                QStringLiteral("Worries"),  QStringLiteral("Comfort"),    QStringLiteral("Music"),
                QStringLiteral("Reading"),  QStringLiteral("Travel"),     QStringLiteral("Hobbies"),
                QStringLiteral("Exercise"), QStringLiteral("Food"),       QStringLiteral("Movies"),
                QStringLiteral("Games"),    QStringLiteral("Study"),      QStringLiteral("Nature"),
                QStringLiteral("Other")};
    }
};

} // namespace velto
