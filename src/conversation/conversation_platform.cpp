#include "conversation/conversation_platform.h"

#include <QFileDialog>

namespace velto {

QCoro::Task<std::optional<QString>> FileDialogImageFilePicker::pickImage()
{
    // Modal and synchronous: the dialog runs its own event loop, as every file
    // dialog of the desktop does.
    const QString path = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("사진 선택"), {}, QStringLiteral("이미지 (*.png *.jpg *.jpeg *.gif *.webp *.heic)"));
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

std::shared_ptr<ImageFilePicker> imageFilePickerProvider(AppContainer &c)
{
    return c.get(imageFilePickerProviderKey, [] { return std::make_shared<FileDialogImageFilePicker>(); });
}

} // namespace velto
