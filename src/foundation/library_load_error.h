#pragma once
// A library or module the program opens at run time (the native crypto library,
// the media module, a decoder) was not found or could not be opened.
#include "foundation/errors.h"

namespace velto {

class LibraryLoadError : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "LibraryLoadError"; }
};

} // namespace velto
