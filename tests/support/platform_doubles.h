#pragma once
// Doubles of platform layers that would open a window of the operating system: the
// image picker's file dialog, the browser and the local password prompt.
#include "foundation/async_value.h"
#include "foundation/errors.h"
#include "foundation/local_authenticator.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"
#include "platform/url_launcher.h"

#include <QCoroSignal>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <exception>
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

// Answers each pick with the next selection the test queued (an empty selection, the
// user cancelling, once the queue is spent); counts the picks.
class ScriptedFilePicker final : public FilePicker {
public:
    // A file whose bytes are `bytes`, or one that cannot be read when `unreadable`.
    static PickedFile file(const QString &label, const QByteArray &bytes, bool unreadable = false)
    {
        return {label, [label, bytes, unreadable] {
                    if (unreadable)
                        throw StateError(QStringLiteral("cannot read ") + label);
                    return bytes;
                }};
    }

    QCoro::Task<QList<PickedFile>> pickImages(QWidget *, bool several) override
    {
        ++imagePicks;
        lastSeveral = several;
        if (selections.isEmpty())
            co_return QList<PickedFile>{};
        QList<PickedFile> chosen = selections.takeFirst();
        // A single pick gives one file at most, as the dialog would.
        if (!several && chosen.size() > 1)
            chosen.resize(1);
        co_return chosen;
    }
    QCoro::Task<std::optional<PickedFile>> pickVideo(QWidget *) override
    {
        ++videoPicks;
        if (selections.isEmpty() || selections.first().isEmpty()) {
            if (!selections.isEmpty())
                selections.removeFirst();
            co_return std::nullopt;
        }
        co_return selections.takeFirst().constFirst();
    }

    QList<QList<PickedFile>> selections;
    int imagePicks = 0;
    int videoPicks = 0;
    bool lastSeveral = false;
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

// The local check (the operating system's password prompt): supported or not, and
// answering yes, no or with the platform's failure as the test sets it, at once or
// only once released. Keeps every reason it was asked with.
class ScriptedAuthenticator final : public LocalAuthenticator {
public:
    enum class Answer { Yes, No, Throw };

    QCoro::Task<bool> isSupported() override
    {
        if (supportThrows)
            throw LocalAuthError(LocalAuthError::Code::Other, QStringLiteral("probe failed"));
        co_return supported;
    }
    QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options) override
    {
        ++prompts;
        reasons << reason;
        lastOptions = options;
        if (holdUntilReleased) {
            QPointer<ChangeNotifier> g(&gate);
            co_await qCoro(static_cast<ChangeNotifier *>(g.data()), &ChangeNotifier::changed);
        }
        if (error)
            std::rethrow_exception(error);
        if (answer == Answer::Throw)
            throw LocalAuthError(LocalAuthError::Code::NotAvailable, QStringLiteral("no PAM service"));
        co_return answer == Answer::Yes;
    }
    // Lets a held prompt answer.
    void release() { emit gate.changed(); }

    Answer answer = Answer::Yes;
    std::exception_ptr error; // thrown instead of any answer
    bool supported = true;
    bool supportThrows = false;
    bool holdUntilReleased = false;
    int prompts = 0;
    QStringList reasons;
    LocalAuthOptions lastOptions;
    ChangeNotifier gate;
};

} // namespace velto::test
