// The numbered functions of the library: each decodes its arguments, does its
// work and writes its result payload, or raises CallError for an error reply.
#pragma once

#include "wire.h"

namespace velto::ffi {

// Runs function `id` on `args`, writing the reply payload (without the
// action byte) to `out`. Returns false for an unknown id.
bool runFunction(int32_t id, ByteView args, Writer& out);

// A complete reply message (action byte and payload) for one call; never
// throws: failures become error or panic replies.
Bytes callToReply(int32_t id, ByteView args);

Bytes panicReply(std::string_view text);

}  // namespace velto::ffi
