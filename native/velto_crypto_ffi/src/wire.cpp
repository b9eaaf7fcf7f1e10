#include "wire.h"

#include "session.h"

namespace velto::ffi {

bool isValidUtf8(ByteView s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      const uint8_t cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

SessionArg::~SessionArg() {
  if (m_s) SessionObject::release(m_s);
}

ByteView Reader::take(size_t n) {
  if (remaining() < n) fail(0, "arguments end early");
  auto v = m_data.subspan(m_pos, n);
  m_pos += n;
  return v;
}

uint32_t Reader::u32() { return loadLe32(take(4).data()); }

uint64_t Reader::u64() {
  const uint8_t* p = take(8).data();
  return uint64_t(loadLe32(p)) | uint64_t(loadLe32(p + 4)) << 32;
}

bool Reader::boolean() {
  const uint8_t b = take(1)[0];
  if (b > 1) fail(0, "bool argument is neither 0 nor 1");
  return b == 1;
}

ByteView Reader::bytes() {
  const uint32_t n = u32();
  return take(n);
}

std::string Reader::text() {
  auto v = bytes();
  if (!isValidUtf8(v)) fail(0, "text argument is not UTF-8");
  return std::string(reinterpret_cast<const char*>(v.data()), v.size());
}

SessionArg Reader::session() {
  auto v = take(8);
  uint64_t raw = 0;
  for (int i = 0; i < 8; ++i) raw |= uint64_t(v[i]) << (8 * i);
  SessionObject* s = SessionObject::adoptArgument(raw);
  if (!s) fail(0, "unknown session handle");
  return SessionArg(s);
}

void Reader::end() const {
  if (remaining() != 0) fail(0, "extra bytes after the last argument");
}

}  // namespace velto::ffi
