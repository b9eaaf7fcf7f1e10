#pragma once
// The desktop forms of the image picker: pictures dropped on the conversation or
// pasted into the composer. Each picture goes as one photo: a local image file as
// it is, pixels from the clipboard or a drag as PNG. Anything else is not taken.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace velto {

class ConversationController;

struct GivenImages {
    QStringList files;      // local files that read as pictures
    QList<QByteArray> pngs; // pixels, encoded as PNG
    bool isEmpty() const { return files.isEmpty() && pngs.isEmpty(); }
};

// Whether a local file reads as a picture (by its content, not its name).
bool isImageFile(const QString &path);
// The pictures the data holds: its local image files, else its image pixels.
GivenImages imagesFromMimeData(const QMimeData *data);
bool holdsImages(const QMimeData *data);

// Sends the pictures one photo each, in order: files as they are, pixels as PNG.
QCoro::Task<> sendGivenImages(QPointer<ConversationController> controller, GivenImages images);

// Makes `target` take drags that hold pictures and hands each drop's pictures to
// `sink`; drags without one are refused. Owned by the target.
class ImageDropFilter : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const GivenImages &)>;
    ImageDropFilter(QWidget *target, Sink sink);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Sink m_sink;
};

} // namespace velto
