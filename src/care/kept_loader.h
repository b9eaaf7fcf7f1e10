#pragma once
// The care loaders' type now lives with the other asynchronous values.
#include "foundation/kept_loader.h"
