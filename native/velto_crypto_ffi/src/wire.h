// Byte codec of call arguments and replies, and the typed error a function
// raises to produce an error reply.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velto::ffi {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Raised by a function to answer with an error reply carrying `index` of its
// error enumeration. Anything else that escapes a function becomes a panic.
struct CallError {
  int32_t index;
  std::string why;
};

[[noreturn]] inline void fail(int32_t index, std::string why) { throw CallError{index, std::move(why)}; }

bool isValidUtf8(ByteView s);

class SessionObject;

// Session count carried by an argument: released when the call is done.
class SessionArg {
 public:
  SessionArg() = default;
  explicit SessionArg(SessionObject* s) : m_s(s) {}
  SessionArg(const SessionArg&) = delete;
  SessionArg& operator=(const SessionArg&) = delete;
  SessionArg(SessionArg&& o) noexcept : m_s(o.m_s) { o.m_s = nullptr; }
  ~SessionArg();
  SessionObject& operator*() const { return *m_s; }
  SessionObject* operator->() const { return m_s; }

 private:
  SessionObject* m_s = nullptr;
};

// Reads request arguments; every shortfall is badInput (index 0).
class Reader {
 public:
  explicit Reader(ByteView data) : m_data(data) {}
  uint32_t u32();
  uint64_t u64();
  bool boolean();
  ByteView bytes();
  Bytes byteCopy() {
    auto v = bytes();
    return Bytes(v.begin(), v.end());
  }
  std::string text();
  SessionArg session();
  // Arguments must be consumed exactly.
  void end() const;
  size_t remaining() const { return m_data.size() - m_pos; }

 private:
  ByteView take(size_t n);
  ByteView m_data;
  size_t m_pos = 0;
};

// Writes reply payloads (and, in tests, request arguments).
class Writer {
 public:
  Writer& u8(uint8_t v) {
    m_out.push_back(v);
    return *this;
  }
  Writer& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Writer& u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) m_out.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Writer& boolean(bool v) { return u8(v ? 1 : 0); }
  Writer& bytes(ByteView v) {
    if (v.size() > 0x7fffffffu) throw std::length_error("byte string too long");
    u32(uint32_t(v.size()));
    m_out.insert(m_out.end(), v.begin(), v.end());
    return *this;
  }
  Writer& text(std::string_view s) {
    return bytes(ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
  Writer& raw(ByteView v) {
    m_out.insert(m_out.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& data() { return m_out; }
  const Bytes& data() const { return m_out; }

 private:
  Bytes m_out;
};

inline uint32_t loadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace velto::ffi
