#pragma once
// A scripted tool-calling model for each AI vendor of the fake service: its answers
// in that vendor's own streamed wire format, queued on the vendor as the answers of
// its next requests. A turn of the assistant typically takes two: one asking for a
// tool, then one answering after the tool's result.
#include "fake_ai_vendors.h"
#include "fake_service.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velto::test {

enum class FakeModelVendor { anthropic, openAi, google, ollama };

// One tool call the model asks for. Google and Ollama name a call by its tool (they
// send no id), and their arguments go as one JSON object, so `arguments` must then
// be an object's text; Anthropic and OpenAI send `arguments` in `fragments` pieces.
struct FakeModelCall {
    QString id;
    QString name;
    QString arguments = QStringLiteral("{}");
    int fragments = 2;
};

// A plain answer: each piece one text event, then the vendor's normal end.
FakeStream fakeModelAnswer(FakeModelVendor vendor, const QStringList &pieces);
// An answer asking for `calls`, after an optional lead text, ending with the
// vendor's tool-use stop.
FakeStream fakeModelToolCalls(FakeModelVendor vendor, const QList<FakeModelCall> &calls, const QString &leadText = {});

// The vendor's state in the fake service, where its scripts queue and its request
// bodies are recorded (Anthropic's streamed module for Anthropic).
FakeAiVendor &fakeModelVendor(FakeService &service, FakeModelVendor vendor);

} // namespace velto::test
