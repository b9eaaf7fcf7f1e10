#pragma once
// One way to turn picture bytes from outside into pixels: the format is taken from
// the bytes (JPEG, PNG, GIF, WebP, BMP, HEIF/HEIC/AVIF; anything else is no picture),
// the pixels and memory the decoder will need are checked against the limits before
// it starts, what it produced is checked again, the reader gets no more input once
// the time bound has passed, and the picture is decoded scaled where the format
// allows it. Runs on the calling thread: the media content service puts it on its
// decode pool.
#include "foundation/app_container.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <atomic>

namespace velto {

enum class PictureOutcome {
    Decoded,
    Unavailable, // the bytes could not be fetched or opened, or their decoder could not be loaded
    NotAPicture, // not a supported format, or broken
    OverLimit,   // more pixels, memory or scans than the limits allow
    TimedOut,
    Cancelled,
};
QString pictureOutcomeName(PictureOutcome outcome);

// The shape a caller wants. `box` empty: as decoded (still within the limits).
struct PictureRequest {
    enum class Fit {
        Inside, // within the box, aspect kept, never enlarged
        Cover,  // exactly the box: scaled to cover it, the centre kept
    };
    QSize box;
    Fit fit = Fit::Inside;
    int cornerRadius = 0; // corners rounded off the UI thread (transparent outside)

    bool operator==(const PictureRequest &) const = default;
};

struct MediaPicture {
    PictureOutcome outcome = PictureOutcome::NotAPicture;
    QImage image;     // null unless decoded
    QSize sourceSize; // as the file states it, when it was read

    bool ok() const { return outcome == PictureOutcome::Decoded && !image.isNull(); }
};

// More scans than any camera or encoder writes: each scan of a progressive JPEG
// works over the whole picture, so their number bounds the decode's time.
constexpr int kMaxJpegScans = 100;

// Decodes `bytes` under `limits` into the shape of `request`. Never throws. `cancel`,
// when set, stops the reader at its next read.
MediaPicture decodePicture(const QByteArray &bytes, const PictureRequest &request, const PictureLimits &limits,
                           const std::atomic_bool *cancel = nullptr);

} // namespace velto
