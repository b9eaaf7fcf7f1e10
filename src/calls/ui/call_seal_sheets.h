#pragma once
// The caller seal's explanation sheets: what the seal verifies and what it does not,
// and the amber note.
class QWidget;

namespace velto {

class VeltoBottomSheet;

// Opens the sheet "발신자 확인이란" over the window of `anchor`; it closes with its "확인" button.
VeltoBottomSheet *showCallSealHonestLimits(QWidget *anchor);
// The amber badge's sheet "확인이 필요합니다".
VeltoBottomSheet *showCallSealAmberSheet(QWidget *anchor);

} // namespace velto
