#pragma once
// Doubles of platform layers that would open a window of the operating system: the
// image picker's file dialog and the browser.
#include "foundation/errors.h"
#include "platform/image_picker.h"
#include "platform/url_launcher.h"

#include <QImage>
#include <QList>
#include <QUrl>
#include <optional>

namespace velto::test {

// Answers what the test set: an image (scaled like the real picker), nothing (the
// user cancelled), or an unreadable file.
class StubImagePicker final : public ImagePicker {
public:
    enum class Outcome { Image, Cancelled, Unreadable };

    QCoro::Task<std::optional<QImage>> pickImage(QWidget *, QSize maxSize) override
    {
        ++calls;
        lastMaxSize = maxSize;
        switch (outcome) {
        case Outcome::Image:
            co_return scaledToFit(image, maxSize);
        case Outcome::Cancelled:
            co_return std::nullopt;
        case Outcome::Unreadable:
            throw FormatError(QStringLiteral("not a readable image: unsupported format"));
        }
        co_return std::nullopt;
    }

    Outcome outcome = Outcome::Image;
    QImage image;
    int calls = 0;
    QSize lastMaxSize;
};

// Records every address it is asked to open; opens nothing.
class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace velto::test
