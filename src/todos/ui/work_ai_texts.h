#pragma once
// The texts of the work AI screens: the AI key settings and the document sheet.
#include <QString>

namespace velto::tai {

// The vendor's key format and console, shown in hints and masks.
inline const QString kKeyPrefix = QStringLiteral("sk-ant-");
inline const QString kConsoleHost = QStringLiteral("console.anthropic.com");

// AI key settings.
inline const QString kSettingsTitle = QStringLiteral("AI 도우미");
inline const QString kPrivacyTitle = QStringLiteral("AI 도우미를 켜기 전에");
inline const QString kPrivacyMark = QStringLiteral("·  ");
inline const QString kPrivacyDirect =
    QStringLiteral("회원님이 입력한 Claude API 키를 사용해, 선택한 할 일의 내용을 Anthropic 서버로 직접 보냅니다.");
// New titles also leave the device when a suggestion is asked for.
inline const QString kPrivacySuggestions =
    QStringLiteral("새로 입력한 할 일의 제목도 카테고리·태그 추천을 위해 Anthropic으로 보냅니다.");
inline const QString kPrivacyNotUs =
    QStringLiteral("VELTO은 이 내용도, 회원님의 키도 받지 않습니다. 회원님 기기에서 Anthropic으로 바로 전송됩니다.");
inline const QString kPrivacyWhat =
    QStringLiteral("전송 대상: 선택한 할 일의 제목과 상태. 연락처·대화 내용·다른 할 일은 보내지 않습니다.");
inline const QString kPrivacyAnonymous = QStringLiteral("담당자 이름은 보내지 않고 A·B 같은 익명 표시로 바뀝니다.");
inline const QString kPrivacyPolicy = QStringLiteral("Anthropic의 개인정보 처리방침이 적용됩니다.");
inline const QString kPrivacyClosing = QStringLiteral("Claude는 볼 수 있지만 VELTO은 받지 않습니다.");
inline const QString kKeyInputHeading = QStringLiteral("Claude API 키 입력");
inline const QString kKeyHintHead = QStringLiteral("Anthropic 콘솔(");
inline const QString kKeyHintTail = QStringLiteral(")에서 발급한 키를 붙여넣으세요.");
inline const QString kConnected = QStringLiteral("연결됨");
inline const QString kKeyStored = QStringLiteral("키 저장됨");
inline const QString kReplaceHeading = QStringLiteral("키 교체");
inline const QString kDisconnect = QStringLiteral("AI 연결 해제");
inline const QString kDeleteMessage = QStringLiteral("Claude API 키를 삭제하면 AI 기능이 비활성화됩니다.");
inline const QString kCancel = QStringLiteral("취소");
inline const QString kDelete = QStringLiteral("삭제");
inline const QString kCopy = QStringLiteral("복사");
inline const QString kCopied = QStringLiteral("복사됨");
inline const QString kShowKey = QStringLiteral("키 보기");
inline const QString kKeyFieldName = QStringLiteral("Claude API 키");
inline const QString kEnterKey = QStringLiteral("키를 입력해 주세요.");
inline const QString kTestPassed = QStringLiteral("연결됨 — 저장 버튼을 눌러 완료하세요.");
inline const QString kTest = QStringLiteral("연결 테스트");
inline const QString kSave = QStringLiteral("저장");
inline const QString kSaved = QStringLiteral("Claude AI 키가 저장됐어요.");
inline const QString kChat = QStringLiteral("AI와 대화");
inline const QString kOtherProviders = QStringLiteral("다른 AI 연결 (OpenAI · Gemini · 로컬)");
inline const QString kDeviceOnly =
    QStringLiteral("이 기기에서만 AI를 사용할 수 있어요. 키는 다른 기기로 동기화되지 않습니다.");
inline const QString kBack = QStringLiteral("뒤로");

} // namespace velto::tai
