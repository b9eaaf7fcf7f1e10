/*
 * Korean text for the localization interface. Each override either returns a fixed Korean literal
 * or fills its arguments into one with QString::arg. Where a name or the product name is followed
 * by a particle, the text goes through withKoreanParticle, which picks the particle from the
 * word's final sound, so the sentence stays grammatical for any name. The class holds no state:
 * every method is const and builds its string on each call.
 */
#pragma once
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/korean_particles.h"

namespace velto {

class AppLocalizationsKo final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("ko"); }

    QString onboardingProgressStep(int step, int total) const override
    {
        // Korean puts the step before the total and the counter after it, so step 2 of 5 gives "2
        // / 5단계".
        return QStringLiteral("%1 / %2단계").arg(step).arg(total);
    }
    QString onboardingRecoveryWordOrdinal(int position) const override
    {
        // The position goes in as digits: 3 gives "3번째".
        return QStringLiteral("%1번째").arg(position);
    }
    // 만 marks full (international) age, so 18 gives "만 18세".
    QString onboardingVerifyAgeLabel(int age) const override { return QStringLiteral("만 %1세").arg(age); }
    // The space name s is placed between the fixed prefix and the switching hint unchanged, with
    // no particle attached.
    QString spaceMarkerSemantic(const QString &s) const override
    {
        return QStringLiteral("현재 공간: ") + s + QStringLiteral(". 눌러서 공간 전환");
    }
    QString settingsAdultContentFilterSemanticLabel(const QString &w) const override
    {
        // The state word w is appended after the comma as given, so the caller supplies the on/off
        // wording.
        return QStringLiteral("랜덤 매칭 성인 콘텐츠 허용, ") + w;
    }
    QString conversationConnectionInfoLabel(const QString &p) const override
    {
        // The 과/와 particle follows the last sound of p, and 의 then attaches to the particle. For
        // example, "민준" ends in a consonant and gives "민준과의 연결 정보 보기". A name whose ending cannot
        // be told gets "과(와)".
        return withKoreanParticle(p, KoreanParticle::With) + QStringLiteral("의 연결 정보 보기");
    }

    QString navMessages() const override { return QStringLiteral("메시지"); }
    QString navOpenChats() const override { return QStringLiteral("오픈채팅"); }
    QString navShop() const override { return QStringLiteral("상점"); }
    QString navPeople() const override { return QStringLiteral("사람"); }
    QString navMe() const override { return QStringLiteral("나"); }
    QString navMyGoals() const override { return QStringLiteral("내 목표"); }
    QString navTodo() const override { return QStringLiteral("할 일"); }

    QString spaceMarkerWorkDescription() const override { return QStringLiteral("업무 공간 · 분리됨"); }
    QString spaceMarkerLifeDescription() const override { return QStringLiteral("개인 공간"); }

    QString settingsRandomMatch() const override { return QStringLiteral("랜덤 매칭"); }
    QString settingsAdultContentFilterTitle() const override { return QStringLiteral("성인 콘텐츠 허용"); }
    QString settingsAdultContentFilterSubtitle() const override
    {
        // The product name is joined with 은/는 at run time rather than written into the literal, so
        // the particle always matches kProductName's final sound.
        return QStringLiteral("기본은 꺼짐이에요. 이건 선호 설정이지 안전 보장이 아니에요 — ") +
               withKoreanParticle(kProductName, KoreanParticle::Topic) +
               QStringLiteral(" 콘텐츠를 검열하지 않아요. 신고와 차단은 언제든 가능해요.");
    }
    QString settingsAdultContentNeedsVerification() const override { return QStringLiteral("본인인증이 필요해요"); }
    QString settingsAdultContentVerificationRequiredTitle() const override
    {
        return QStringLiteral("본인인증이 필요합니다");
    }
    QString settingsAdultContentVerificationRequiredBody() const override
    {
        return QStringLiteral(
            "성인 인증(만 18세 이상)된 계정만 켤 수 있어요. 프로필에서 먼저 본인인증을 완료해 주세요.");
    }

    QString voiceLetterUnavailableTitle() const override
    {
        return QStringLiteral("이 기기에서는 음성 편지를 보낼 수 없어요");
    }
    QString voiceLetterUnavailableBody() const override
    {
        // The two adjacent literals are joined by the compiler into one string; the space before
        // the break is part of the text.
        return QStringLiteral("음성 편지는 보내기 전, 기기 안에서만 안전 검사를 거쳐요. 이 기기는 그 검사를 지원하지 "
                              "않아서 전송을 막아뒀어요.");
    }
    QString voiceLetterNotUnderstood() const override
    {
        return QStringLiteral("음성을 알아듣지 못했어요. 다시 녹음해 주세요.");
    }
    QString voiceLetterRecordButtonSemantic() const override
    {
        return QStringLiteral("음성 편지 녹음 버튼, 길게 눌러 시작");
    }

    QString privateConversationNoticeTitle() const override
    {
        // Same pattern as the adult-content subtitle: the topic particle is chosen from
        // kProductName's final sound.
        return withKoreanParticle(kProductName, KoreanParticle::Topic) + QStringLiteral(" 이 대화를 알지 못해요.");
    }
    QString privateConversationNoticeBody() const override
    {
        return QStringLiteral("당신 둘이 대화한다는 사실도, 내용도요.");
    }
    QString privateConversationNoticeDismiss() const override { return QStringLiteral("안내 닫기"); }

    QString openChatVideoTabSemantic() const override { return QStringLiteral("영상통화 탭, 준비 중, 비활성"); }
    QString openChatVideoComingSoon() const override
    {
        return QStringLiteral("영상통화는 아직 준비 중입니다. 음성통화와 채팅은 이용하실 수 있어요.");
    }

    QString matchingInterestsTitle() const override { return QStringLiteral("관심사"); }
    QString matchingInterestsHint() const override { return QStringLiteral("매칭에 약하게 반영돼요 · 최대 5개"); }
    // A new list of 16 labels in the order written. The "최대 5개" limit in matchingInterestsHint is
    // only text; nothing here restricts how many are picked.
    QStringList matchingInterests() const override
    {
        return {QStringLiteral("연애"), QStringLiteral("우정"), QStringLiteral("일상"), QStringLiteral("고민"),
                QStringLiteral("위로"), QStringLiteral("음악"), QStringLiteral("독서"), QStringLiteral("여행"),
                QStringLiteral("취미"), QStringLiteral("운동"), QStringLiteral("음식"), QStringLiteral("영화"),
                QStringLiteral("게임"), QStringLiteral("공부"), QStringLiteral("자연"), QStringLiteral("기타")};
    }
};

} // namespace velto
