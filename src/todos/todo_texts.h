#pragma once
// The to-do screens' texts, Korean and fixed English, in one table.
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
