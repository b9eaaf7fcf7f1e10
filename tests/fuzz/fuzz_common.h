// What the fuzz driver needs of a target: its byte type and its seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace velto_fuzz {

using Bytes = std::vector<uint8_t>;
std::vector<Bytes> seeds();

} // namespace velto_fuzz
