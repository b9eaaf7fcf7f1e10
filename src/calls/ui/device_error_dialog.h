#pragma once
// The dialog that tells the user a camera or microphone could not be opened: the
// title "장치 오류", the message and one "확인" button. Shared by the call and match
// screens.
class QDialog;
class QString;
class QWidget;

namespace velto {

// Opens the dialog window-modal over `parent` and answers it; it deletes itself
// once closed (listen to `finished` to hear of that).
QDialog *openDeviceErrorDialog(QWidget *parent, const QString &message);

} // namespace velto
