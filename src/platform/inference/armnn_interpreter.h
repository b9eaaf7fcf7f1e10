#pragma once
// Models in the TensorFlow Lite format run through Arm NN: the TFLite parser reads
// the file, shapes come from its binding infos, and the reference CPU backend runs
// it. The runtime has no thread-count option: it decides on its own threads.
#include "platform/inference/tensor_interpreter.h"

namespace velto {

class ArmnnInterpreterLoader final : public TensorInterpreterLoader {
public:
    std::unique_ptr<TensorInterpreter> load(const QString &path) override;
};

} // namespace velto
