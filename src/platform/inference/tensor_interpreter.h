#pragma once
// One loaded model that turns a flat float input into one or several flat float
// outputs, and the loader that makes it from a model file. A run blocks until the
// model is done: callers keep it off the UI thread.
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace velto {

using TensorShape = std::vector<int>;

class TensorInterpreter {
public:
    virtual ~TensorInterpreter() = default;

    // The shape of every output, in output order.
    virtual std::vector<TensorShape> outputShapes() const = 0;
    // Runs the model on `input` (laid out as the model's first input expects) and
    // fills each given output, named by its index, to its size. Throws on failure.
    virtual void run(const std::vector<float> &input,
                     const std::vector<std::pair<int, std::vector<float> *>> &outputs) = 0;
};

class TensorInterpreterLoader {
public:
    virtual ~TensorInterpreterLoader() = default;
    // Throws when the file is missing or is no model this runtime can run.
    virtual std::unique_ptr<TensorInterpreter> load(const QString &path) = 0;
};

// The number of values a tensor of this shape holds; 0 for a shape with a
// dimension below 1.
size_t tensorSize(const TensorShape &shape);

} // namespace velto
