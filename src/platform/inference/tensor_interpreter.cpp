#include "platform/inference/tensor_interpreter.h"

namespace velto {

size_t tensorSize(const TensorShape &shape)
{
    if (shape.empty())
        return 0;
    size_t n = 1;
    for (const int d : shape) {
        if (d < 1)
            return 0;
        n *= size_t(d);
    }
    return n;
}

} // namespace velto
