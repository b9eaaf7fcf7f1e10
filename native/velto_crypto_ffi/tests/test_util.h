// Helpers shared by the library's tests: hex, request building, reply parsing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "functions.h"
#include "velto_crypto_ffi.h"
#include "wire.h"

namespace velto_test {

using velto::ffi::Bytes;
using velto::ffi::ByteView;
using velto::ffi::Writer;

inline Bytes fromHex(std::string_view h) {
  Bytes out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(uint8_t(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

inline std::string toHex(ByteView b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

inline Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A parsed reply message.
struct Reply {
  Bytes raw;
  size_t pos = 1;

  uint8_t action() const { return raw.at(0); }
  bool ok() const { return action() == VELTO_REPLY_SUCCESS; }
  int32_t errorIndex() const {
    EXPECT_EQ(action(), VELTO_REPLY_ERROR);
    return int32_t(velto::ffi::loadLe32(raw.data() + 1));
  }
  uint32_t u32() {
    need(4);
    uint32_t v = velto::ffi::loadLe32(raw.data() + pos);
    pos += 4;
    return v;
  }
  bool boolean() {
    need(1);
    return raw[pos++] != 0;
  }
  Bytes bytes() {
    const uint32_t n = u32();
    need(n);
    Bytes b(raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
    return b;
  }
  std::string text() {
    Bytes b = bytes();
    return std::string(b.begin(), b.end());
  }
  uint64_t handle() {
    need(12);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(raw[pos + i]) << (8 * i);
    pos += 12;  // pointer and external size
    return v;
  }
  void need(size_t n) const {
    if (raw.size() - pos < n) throw std::runtime_error("reply too short");
  }
};

inline Reply call(int32_t id, const Writer& args) { return Reply{velto::ffi::callToReply(id, args.data())}; }
inline Reply call(int32_t id) { return call(id, Writer()); }

// Session handle argument: takes the count that the library will release.
inline Writer& handleArg(Writer& w, uint64_t h) {
  velto_ffi_session_retain(reinterpret_cast<void*>(static_cast<uintptr_t>(h)));
  return w.u64(h);
}

}  // namespace velto_test
