#pragma once
// Arm NN and its TFLite parser (with flatbuffers and OpenMP, about 3 MiB resident)
// live in a module of their own, libvelto_inference_armnn.so beside the program,
// opened the first time a model file is there to load: a start, and a presence
// check on a build that ships no models, load neither.
//
// The module exports one TensorInterpreterLoader; the program reaches it only
// through `InferenceModuleLoader`.
#include "platform/inference/tensor_interpreter.h"

#include <QString>

namespace velto {

class InferenceModule {
public:
    // The module's file name; it is looked for beside the program only.
    static QString defaultFile();
    // The module's loader, opened on first use. Throws LibraryLoadError, every
    // time, while it cannot be opened (missing, unreadable, or without its entry point).
    static TensorInterpreterLoader &shared();
    // The loader when the module has been opened, else null; opens nothing.
    static TensorInterpreterLoader *loaded();
    // Which file (a path) `shared()` opens from now on, empty for the default; tests
    // name a missing one. Has no effect once the module is open.
    static void setFile(const QString &file);
};

// Loads TensorFlow Lite models through the module. A missing model file fails with
// StateError before the module is opened; a module that cannot be opened fails with
// LibraryLoadError.
class InferenceModuleLoader final : public TensorInterpreterLoader {
public:
    std::unique_ptr<TensorInterpreter> load(const QString &path) override;
};

} // namespace velto

// The one entry point the module exports; the program finds it by this name.
#define VELTO_INFERENCE_MODULE_ENTRY "velto_inference_module_v1"
