#pragma once
// The loaders of the family screens keep their outcome on show while they load
// again after a change (`invalidate()`), as every provider can.
#include "foundation/async_value.h"

namespace velto {

template <class T>
using KeptLoader = AsyncProvider<T>;

} // namespace velto
