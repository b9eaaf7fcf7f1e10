#pragma once
// Media endpoints of the fake service, with the object storage on the service itself:
//   POST /v1/media                  {"mime", "size_bytes", "is_e2e"} -> a new object with
//                                   its storage URL (bearer required)
//   POST /v1/media/:id/finalize     marks the object finished (bearer, owner only)
//   GET  /v1/media/:id              the object's state (bearer)
//   PUT  /storage/:id               the bytes; "Content-Type" must be the object's MIME
//                                   type and the body exactly "size_bytes" long (no bearer)
//   GET  /storage/:id               the bytes of a finished object (no bearer)
// "download_url" is given only once an uploaded object was finalised. Every request
// is recorded by the service, so tests check headers there.
// Tests reach the state through `service.state<FakeMedia>()`.
#include "foundation/json.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace velto::test {

struct FakeMediaObject {
    QString mediaId;
    QString ownerAccountId;
    QString mime;
    qint64 sizeBytes = 0;
    bool isE2e = false;
    std::optional<QByteArray> bytes; // set by the storage PUT
    bool finalized = false;
    QString scanStatus = QStringLiteral("pending"); // "clean" once finalised after upload

    bool uploaded() const { return bytes.has_value(); }
};

struct FakeMedia {
    QMap<QString, FakeMediaObject> objects;
    int nextId = 1;
    // Last edits of an answer before it is sent (missing or mistyped keys).
    std::function<void(Json &)> editCreated;
    std::function<void(Json &)> editInfo;

    // The object's state as the API reports it; `origin` makes the download URL.
    Json infoJson(const FakeMediaObject &object, const QString &origin) const;
};

} // namespace velto::test
