#pragma once
// The to-do screens' texts, Korean and fixed English, in one table.
#include "ui/l10n/korean_particles.h"

#include <QString>

namespace velto::todo_text {

// Panel
inline const QString kPanelTitle = QStringLiteral("할 일");
inline const QString kMyGoals = QStringLiteral("내 목표");
inline const QString kMenu = QStringLiteral("더보기");
inline const QString kMenuSettings = QStringLiteral("보기 설정");
inline const QString kMenuImport = QStringLiteral("기존 메모 가져오기");
inline const QString kMenuAi = QStringLiteral("AI 도우미 설정");
inline const QString kMenuDoc = QStringLiteral("업무 문서 생성");
inline const QString kCaptureHint = QStringLiteral("지금 무엇을 해야 하나요?");
inline const QString kCaptureSign = QStringLiteral("＋");
inline const QString kLoadFailed = QStringLiteral("할 일을 불러올 수 없습니다.");
inline const QString kRetry = QStringLiteral("다시 시도");
inline const QString kEmptyTitle = QStringLiteral("지금 무엇을 해야 하나요?");
inline const QString kEmptyLine = QStringLiteral("위에 입력하고 Enter — 바로 추가됩니다.");
inline const QString kChangeFailed = QStringLiteral("할 일을 처리하지 못했습니다: ");
inline const QString kOpenDetailSuffix = QStringLiteral(" — 상세 열기");
inline const QString kNarrowBoard = QStringLiteral("칸반은 600dp 이상에서 표시됩니다");
inline const QString kSuggestSign = QStringLiteral("✦ ");
inline const QString kSuggestLead = QStringLiteral("Claude 제안: ");
inline const QString kSuggestAccept = QStringLiteral("↵");
inline const QString kSuggestAcceptName = QStringLiteral("제안 확인");
inline const QString kSuggestClose = QStringLiteral("제안 닫기");
inline const QString kLoading = QStringLiteral("불러오는 중");
inline const QString kOutlineName = QStringLiteral("할 일 목록");
inline const QString kBoardName = QStringLiteral("칸반 보드");
// The to-dos that the outline cannot place: a parent missing from the list, or a
// circle of parents.
inline const QString kLeftOutHeader = QStringLiteral("상위 항목을 찾을 수 없는 할 일");
inline const QString kDone = QStringLiteral("완료");
inline const QString kNotDone = QStringLiteral("미완료");
inline const QString kTick = QStringLiteral("완료 표시");

// View settings
inline const QString kPrefsTitle = QStringLiteral("보기 설정");
inline const QString kClose = QStringLiteral("닫기");
inline const QString kPrefsView = QStringLiteral("보기 방식");
inline const QString kViewOutline = QStringLiteral("아웃라인");
inline const QString kViewFlat = QStringLiteral("플랫");
inline const QString kViewKanban = QStringLiteral("칸반");
inline const QString kViewSuffix = QStringLiteral(" 보기 방식");
inline const QString kKanbanWide = QStringLiteral("칸반은 넓은 창에서 권장합니다.");
inline const QString kPrefsDensity = QStringLiteral("밀도");
inline const QString kDensityComfortable = QStringLiteral("여유");
inline const QString kDensityCompact = QStringLiteral("촘촘");
inline const QString kDensitySuffix = QStringLiteral(" 밀도");
inline const QString kPrefsFont = QStringLiteral("글자 크기");
inline const QString kFontSmall = QStringLiteral("작게");
inline const QString kFontMedium = QStringLiteral("중간");
inline const QString kFontLarge = QStringLiteral("크게");
inline const QString kFontHint = QStringLiteral("좌우로 조절");
inline const QString kFontGlyph = QStringLiteral("가");
inline const QString kPrefsShow = QStringLiteral("표시 항목");
inline const QString kShowCategory = QStringLiteral("카테고리");
inline const QString kShowAssignee = QStringLiteral("담당자");
inline const QString kShowStatus = QStringLiteral("상태");
inline const QString kShowSuffix = QStringLiteral(" 표시");
inline const QString kOn = QStringLiteral("켜짐");
inline const QString kOff = QStringLiteral("꺼짐");
inline const QString kSelected = QStringLiteral("선택됨");
inline const QString kNotSelected = QStringLiteral("선택 안 됨");

// First-run chooser
inline const QString kPresetHeading = QStringLiteral("할 일을 어떻게 쓰시나요?");
inline const QString kPresetLine = QStringLiteral("지금 고르면 바로 맞춰드립니다.");
inline const QString kPresetOnce = QStringLiteral("(1/1, 다시 없음)");
inline const QString kPresetLater = QStringLiteral("나중에");
inline const QString kPresetStart = QStringLiteral("이렇게 시작할게요");

} // namespace velto::todo_text

namespace velto::todo_text {

// Outline import
inline const QString kImportTitle = QStringLiteral("기존 메모 가져오기");
inline const QString kImportPasteLead = QStringLiteral("메모장 내용을 그대로 붙여넣으세요.");
inline const QString kImportPasteHelp = QStringLiteral("들여쓰기·번호·ㄴ·→ 모두 인식합니다.");
inline const QString kImportPasteHint = QStringLiteral("1. 게임\n  ㄴ 아종에 따른 성장 기획\n  ㄴ 출시비율 줄이기");
inline const QString kImportLinesFound = QStringLiteral("줄 감지");
inline const QString kImportCancel = QStringLiteral("취소");
inline const QString kImportNext = QStringLiteral("다음 →");
inline const QString kImportNothingFound = QStringLiteral("인식된 항목이 없어요. 텍스트를 확인해 주세요.");
inline const QString kImportPreviewTitle = QStringLiteral("이렇게 가져올게요");
inline const QString kImportUnrecognised = QStringLiteral("인식 못한 줄: ");
inline const QString kImportNone = QStringLiteral("없음");
inline const QString kImportLinesUnit = QStringLiteral("줄");
inline const QString kImportBack = QStringLiteral("← 뒤로");
inline const QString kImportRun = QStringLiteral("가져오기");
inline const QString kImportDoneCount = QStringLiteral("개 항목을 가져왔습니다.");
inline const QString kImportDoneBelow = QStringLiteral("기존 할 일 아래에 추가됐어요.");
inline const QString kImportFailedCount = QStringLiteral("개 항목은 가져오지 못했어요.");
inline const QString kImportNothingCreated = QStringLiteral("할 일을 가져오지 못했어요.");
inline const QString kImportFinish = QStringLiteral("할 일 확인하기");

// The editor's loopback endpoint: error texts of its answers
inline const QString kIpcNotFound = QStringLiteral("not found");
inline const QString kIpcTitleRequired = QStringLiteral("title required");
inline const QString kIpcInternal = QStringLiteral("internal");
inline const QString kIpcTooLarge = QStringLiteral("too large");
inline const QString kIpcBadRequest = QStringLiteral("bad request");
inline const QString kIpcTimeout = QStringLiteral("timeout");
inline const QString kIpcNotImplemented = QStringLiteral("not implemented");

} // namespace velto::todo_text

// Work AI: the AI key settings and the document sheet.
namespace velto::todo_text {

// The vendor's key format and console, shown in hints and masks.
inline const QString kAiKeyPrefix = QStringLiteral("sk-ant-");
inline const QString kAiConsoleHost = QStringLiteral("console.anthropic.com");

// AI key settings.
inline const QString kAiSettingsTitle = QStringLiteral("AI 도우미");
inline const QString kAiPrivacyTitle = QStringLiteral("AI 도우미를 켜기 전에");
inline const QString kAiPrivacyMark = QStringLiteral("·  ");
inline const QString kAiPrivacyDirect =
    QStringLiteral("회원님이 입력한 Claude API 키를 사용해, 선택한 할 일의 내용을 Anthropic 서버로 직접 보냅니다.");
// New titles also leave the device when a suggestion is asked for.
inline const QString kAiPrivacySuggestions =
    QStringLiteral("새로 입력한 할 일의 제목도 카테고리·태그 추천을 위해 Anthropic으로 보냅니다.");
inline const QString kAiPrivacyNotUs =
    withKoreanParticle(kProductName, KoreanParticle::Topic) +
    QStringLiteral(" 이 내용도, 회원님의 키도 받지 않습니다. 회원님 기기에서 Anthropic으로 바로 전송됩니다.");
inline const QString kAiPrivacyWhat =
    QStringLiteral("전송 대상: 선택한 할 일의 제목과 상태. 연락처·대화 내용·다른 할 일은 보내지 않습니다.");
inline const QString kAiPrivacyAnonymous = QStringLiteral("담당자 이름은 보내지 않고 A·B 같은 익명 표시로 바뀝니다.");
inline const QString kAiPrivacyPolicy = QStringLiteral("Anthropic의 개인정보 처리방침이 적용됩니다.");
inline const QString kAiPrivacyClosing = QStringLiteral("Claude는 볼 수 있지만 ") +
                                         withKoreanParticle(kProductName, KoreanParticle::Topic) +
                                         QStringLiteral(" 받지 않습니다.");
inline const QString kAiKeyInputHeading = QStringLiteral("Claude API 키 입력");
inline const QString kAiKeyHintHead = QStringLiteral("Anthropic 콘솔(");
inline const QString kAiKeyHintTail = QStringLiteral(")에서 발급한 키를 붙여넣으세요.");
inline const QString kAiConnected = QStringLiteral("연결됨");
inline const QString kAiKeyStored = QStringLiteral("키 저장됨");
inline const QString kAiReplaceHeading = QStringLiteral("키 교체");
inline const QString kAiDisconnect = QStringLiteral("AI 연결 해제");
inline const QString kAiDeleteMessage = QStringLiteral("Claude API 키를 삭제하면 AI 기능이 비활성화됩니다.");
inline const QString kAiCancel = QStringLiteral("취소");
inline const QString kAiDelete = QStringLiteral("삭제");
inline const QString kAiCopy = QStringLiteral("복사");
inline const QString kAiCopied = QStringLiteral("복사됨");
inline const QString kAiShowKey = QStringLiteral("키 보기");
inline const QString kAiKeyFieldName = QStringLiteral("Claude API 키");
inline const QString kAiEnterKey = QStringLiteral("키를 입력해 주세요.");
inline const QString kAiTestPassed = QStringLiteral("연결됨 — 저장 버튼을 눌러 완료하세요.");
inline const QString kAiTest = QStringLiteral("연결 테스트");
inline const QString kAiSave = QStringLiteral("저장");
inline const QString kAiSaved = QStringLiteral("Claude AI 키가 저장됐어요.");
inline const QString kAiChat = QStringLiteral("AI와 대화");
inline const QString kAiOtherProviders = QStringLiteral("다른 AI 연결 (OpenAI · Gemini · 로컬)");
inline const QString kAiDeviceOnly =
    QStringLiteral("이 기기에서만 AI를 사용할 수 있어요. 키는 다른 기기로 동기화되지 않습니다.");
inline const QString kAiBack = QStringLiteral("뒤로");
// Document generation.
inline const QString kAiNoKeySnack = QStringLiteral("AI 키가 없습니다. AI 도우미 설정에서 키를 입력해 주세요.");
inline const QString kAiSettingsAction = QStringLiteral("설정");
inline const QString kAiDocHeading = QStringLiteral("업무 문서 생성");
inline const QString kAiDocLead = QStringLiteral("완료·진행 중인 항목을 기반으로 마크다운 문서를 생성합니다.");
inline const QString kAiDocFormat = QStringLiteral("형식");
inline const QString kAiDocTitle = QStringLiteral("제목");
inline const QString kAiDocTitleHint = QStringLiteral("문서 제목");
inline const QString kAiDocDefaultTitle = QStringLiteral("업무 문서");
inline const QString kAiDocIncludedHead = QStringLiteral("포함할 항목 (");
inline const QString kAiDocWeekYear = QStringLiteral("년 ");
inline const QString kAiDocWeekMonth = QStringLiteral("월 ");
inline const QString kAiDocWeekTail = QStringLiteral("주차 업무 보고");
inline const QString kAiDocFormatSummary = QStringLiteral("요약");
inline const QString kAiDocFormatReport = QStringLiteral("상세 보고서");
inline const QString kAiDocFormatChecklist = QStringLiteral("체크리스트");
inline const QString kAiDocNothingSelected = QStringLiteral("생성할 항목을 하나 이상 선택해 주세요.");
inline const QString kAiDocGenerate = QStringLiteral("생성하기");
inline const QString kAiDocDone = QStringLiteral("생성 완료");
inline const QString kAiDocRegenerate = QStringLiteral("다시 생성");
inline const QString kAiDocCopy = QStringLiteral("복사");
inline const QString kAiDocCopied = QStringLiteral("클립보드에 복사되었습니다.");
inline const QString kAiDocNote = QStringLiteral("이 내용은 Anthropic으로 전송됩니다 · ") +
                                  withKoreanParticle(kProductName, KoreanParticle::Topic) +
                                  QStringLiteral(" 받지 않습니다");
inline const QString kAiDocResultName = QStringLiteral("생성된 문서");
inline const QString kAiDocRowSelected = QStringLiteral("포함");
inline const QString kAiDocRowUnselected = QStringLiteral("제외");
// What the sheet says for each reason the service gives.
inline const QString kAiDocNoKey = QStringLiteral("AI 키가 없습니다. 설정에서 키를 입력해 주세요.");
inline const QString kAiDocNoConsent = QStringLiteral("AI 사용에 동의가 필요합니다. 설정을 확인해 주세요.");
inline const QString kAiDocKeyRejected = QStringLiteral("AI 키가 만료되었거나 올바르지 않습니다.");
inline const QString kAiDocRateLimited = QStringLiteral("잠시 후 다시 시도해 주세요.");
inline const QString kAiDocNetwork = QStringLiteral("연결할 수 없어요. 다시 시도해 주세요.");
inline const QString kAiDocFailed = QStringLiteral("문서를 만들지 못했어요. 다시 시도해 주세요.");

// Publish intents
inline const QString kMenuPublish = QStringLiteral("발행");
inline const QString kPublishTitle = QStringLiteral("발행");
inline const QString kPublishNew = QStringLiteral("새 발행");
inline const QString kPublishEmptyTitle = QStringLiteral("아직 발행 준비가 없어요");
inline const QString kPublishEmptyLines =
    QStringLiteral("숏폼을 여러 플랫폼에 한 번에 준비하고,\n확인 후 직접 올릴 수 있어요.");
inline const QString kPublishListFailed = QStringLiteral("발행 목록을 불러오지 못했어요.");
inline const QString kPublishCreateFailed = QStringLiteral("발행 준비를 만들지 못했어요.");
inline const QString kPublishUntitled = QStringLiteral("발행 준비");
inline const QString kPublishSheetTitle = QStringLiteral("어디에 올릴까요?");
inline const QString kPublishSheetCreate = QStringLiteral("만들기");
inline const QString kPublishPreviewTitle = QStringLiteral("발행 미리보기");
inline const QString kPublishNotFound = QStringLiteral("발행 준비를 찾지 못했어요.");
inline const QString kPublishLoadFailed = QStringLiteral("발행 준비를 불러오지 못했어요.");
inline const QString kPublishError = QStringLiteral("오류");
inline const QString kPublishTargetsHeading = QStringLiteral("플랫폼별 준비");
inline const QString kPublishLanePending = QStringLiteral("준비 중");
inline const QString kPublishLaneAuto = QStringLiteral("자동");
inline const QString kPublishLaneManual = QStringLiteral("직접 올리기");
inline const QString kPublishUpload = QStringLiteral("올리기");
inline const QString kPublishCaptionLabel = QStringLiteral("캡션 (이 기기에만 저장돼요)");
inline const QString kPublishCaptionHint = QStringLiteral("제목·설명·해시태그를 여기에 적어두면 올릴 때 복사돼요.");
inline const QString kPublishReadyText = QStringLiteral("준비가 끝났어요. 각 플랫폼의 [올리기]로 직접 게시하세요.");
inline const QString kPublishRequestReview = QStringLiteral("검토 요청");
inline const QString kPublishApproveRoute = QStringLiteral("승인하고 준비 완료");
inline const QString kPublishCancel = QStringLiteral("취소");
inline const QString kPublishPosted = QStringLiteral("게시됐어요.");
inline const QString kPublishFailed = QStringLiteral("실패했어요.");
inline const QString kPublishCancelled = QStringLiteral("취소됐어요.");
inline const QString kPublishCustody = QStringLiteral("캡션·영상·계정 열쇠는 이 기기에만 있어요 · ") +
                                       withKoreanParticle(kProductName, KoreanParticle::Topic) +
                                       QStringLiteral(" 받지 않아요");
inline const QString kPublishActionFailed = QStringLiteral("작업을 완료하지 못했어요.");
inline const QString kPublishApproveFailed = QStringLiteral("승인을 완료하지 못했어요.");
inline const QString kPublishCopiedLead = QStringLiteral("캡션을 복사했어요 — ");
inline const QString kPublishCopiedTail = QStringLiteral(" 앱에서 붙여넣고 올려주세요.");
inline const QString kPublishCopiedNoPage = QStringLiteral("캡션을 복사했어요 — 앱에서 붙여넣고 올려주세요.");
inline const QString kPublishHandoffFailed = QStringLiteral("핸드오프를 열지 못했어요.");

} // namespace velto::todo_text

// Collaboration: the detail screen, the hand-off picker, the review card and the comments.
namespace velto::todo_text {

// Detail
inline const QString kDetailTitle = QStringLiteral("할 일 상세");
inline const QString kDetailNotFound = QStringLiteral("이 할 일을 찾을 수 없어요.");
inline const QString kDetailBadgeOpen = QStringLiteral("열림");
inline const QString kDetailBadgeInProgress = QStringLiteral("진행 중");
inline const QString kDetailBadgeDone = QStringLiteral("완료");
inline const QString kDetailBadgeArchived = QStringLiteral("보관됨");
inline const QString kDetailStatusPrefix = QStringLiteral("상태: ");
inline const QString kDetailDue = QStringLiteral("기한");
inline const QString kDetailCreated = QStringLiteral("등록");
inline const QString kDetailRequestReview = QStringLiteral("리뷰 요청");
inline const QString kDetailHandoff = QStringLiteral("핸드오프");
inline const QString kDetailComplete = QStringLiteral("완료");
inline const QString kDetailFinished = QStringLiteral("마침");
inline const QString kDetailCompleted = QStringLiteral("마쳤어요.");
inline const QString kDetailHandedOff = QStringLiteral("넘겼어요.");
inline const QString kFriendlyConnection = QStringLiteral("연결이 불안정해요. 잠시 후 다시 시도해 주세요.");
inline const QString kFriendlyLogin = QStringLiteral("다시 로그인이 필요해요.");
inline const QString kFriendlyOther = QStringLiteral("잠시 문제가 생겼어요. 곧 해결할게요.");

// Hand-off picker
inline const QString kPickerHeading = QStringLiteral("누구에게 넘길까요?");
inline const QString kPickerLoadFailed = QStringLiteral("연락처를 불러올 수 없습니다.");
inline const QString kPickerEmpty = QStringLiteral("연락처가 없습니다. 먼저 연락처를 추가해 주세요.");
inline const QString kPickerTeam = QStringLiteral("팀 (사내)");
inline const QString kPickerExternal = QStringLiteral("외부 (사외)");
inline const QString kPickerExternalChip = QStringLiteral("사외");
inline const QString kPickerWarnSuffix = QStringLiteral("에게 공유:");
inline const QString kPickerWarnMark = QStringLiteral("·  ");
inline const QString kPickerWarnTitle = QStringLiteral("제목과 메모만 공유됩니다.");
inline const QString kPickerWarnList = QStringLiteral("전체 할 일 목록은 보이지 않습니다.");
inline const QString kPickerMemoHint = QStringLiteral("메모 (선택) — 예) 1절까지 완료했어요");
inline const QString kPickerCancel = QStringLiteral("취소");
inline const QString kPickerConfirm = QStringLiteral("넘기기");
inline const QString kPickerContacts = QStringLiteral("연락처");

// Reviews asked of this member, on the panel
inline const QString kAskedReviews = QStringLiteral("받은 리뷰 요청");
inline const QString kAskedReviewLead = QStringLiteral("리뷰 요청: ");
// Review card
inline const QString kReviewApproved = QStringLiteral("검토 완료");
inline const QString kReviewRejected = QStringLiteral("반려됨");
inline const QString kReviewPending = QStringLiteral("검토 중");
inline const QString kReviewReasonLead = QStringLiteral("사유: ");
inline const QString kReviewReject = QStringLiteral("반려");
inline const QString kReviewApprove = QStringLiteral("승인");
inline const QString kReviewApproveFailed = QStringLiteral("승인하지 못했습니다.");
inline const QString kReviewRejectFailed = QStringLiteral("반려하지 못했습니다.");
inline const QString kReviewReasonTitle = QStringLiteral("반려 사유 입력");
inline const QString kReviewReasonHint = QStringLiteral("반려 사유 (선택)");
inline const QString kReviewReasonCancel = QStringLiteral("취소");
inline const QString kReviewReasonConfirm = QStringLiteral("반려하기");

// Comments
inline const QString kCommentsLabel = QStringLiteral("코멘트");
inline const QString kCommentsLoadFailed = QStringLiteral("코멘트를 불러올 수 없어요.");
inline const QString kCommentDeleted = QStringLiteral("[삭제된 코멘트]");
inline const QString kCommentJustNow = QStringLiteral("방금");
inline const QString kCommentMinutesAgo = QStringLiteral("분 전");
inline const QString kCommentHoursAgo = QStringLiteral("시간 전");
inline const QString kCommentHint = QStringLiteral("코멘트 입력...");
inline const QString kCommentSend = QStringLiteral("코멘트 보내기");
inline const QString kCommentDelete = QStringLiteral("코멘트 삭제");
inline const QString kCommentSendFailed = QStringLiteral("코멘트를 보내지 못했습니다.");
inline const QString kCommentDeleteFailed = QStringLiteral("코멘트를 삭제하지 못했습니다.");

} // namespace velto::todo_text
