#pragma once
// What the fuzz targets share with their driver: inputs as bytes, and each target's
// seed inputs.
#include <cstdint>
#include <cstddef>
#include <vector>

namespace velto_fuzz {

using Bytes = std::vector<uint8_t>;

// The bytes of a literal, embedded zero bytes included.
template <size_t N>
Bytes bytes(const char (&text)[N])
{
    return Bytes(text, text + N - 1);
}

// Seeds for the built-in driver; each target defines them.
std::vector<Bytes> seeds();

} // namespace velto_fuzz
