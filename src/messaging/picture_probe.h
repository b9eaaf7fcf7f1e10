#pragma once
// What a picture file says about itself before anything is decoded: its format, the
// pixels its decoder will work on and the memory that takes. Pictures come from
// peers and web pages, so the probe reads every place a decoder takes its size from,
// not only the first header: a HEIF file states its size in an `ispe` property, but
// the decoder takes it from the coded stream's own parameter sets, which may say
// otherwise. Bytes that break the structure where it is read are a FormatError.
#include <QByteArrayView>
#include <QSize>
#include <QString>

namespace velto {

enum class PictureFormat { Unknown, Jpeg, Png, Gif, Webp, Bmp, Heif };

// The format by the file's first bytes (not by a name or a MIME type, which the
// sender chose). Formats outside this list are not decoded at all.
PictureFormat sniffPictureFormat(QByteArrayView bytes);
QString pictureFormatName(PictureFormat format);

// Whether the bytes start like a HEIF/HEIC/AVIF file (an "ftyp" box of such a brand).
bool looksLikeHeif(QByteArrayView bytes);

// A JPEG's frame header and scans.
struct JpegProbe {
    QSize size;
    bool progressive = false;
    int scans = 0;
    // The coefficients a decoder keeps for the whole picture when the file has more
    // than one scan (progressive or not interleaved); 0 when it decodes row by row.
    qint64 coefficientBytes = 0;
};
JpegProbe probeJpeg(QByteArrayView bytes);

// The largest picture any part of a HEIF file would make a decoder produce: every
// `ispe` property, every HEVC sequence parameter set (in `hvcC` and in the coded
// items themselves), every AV1 sequence header (in `av1C` and in the items), and the
// output size of every grid and overlay.
struct HeifProbe {
    QSize largest; // the sides of the largest one by pixels
    qint64 largestPixels = 0;
    int longestEdge = 0; // over all of them
    int codedImages = 0; // HEVC and AV1 items found
};
HeifProbe probeHeif(QByteArrayView bytes);

} // namespace velto
