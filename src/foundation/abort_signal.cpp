#include "foundation/abort_signal.h"

namespace velto {

void AbortSignal::abort()
{
    if (m_aborted)
        return;
    m_aborted = true;
    emit aborted();
}

} // namespace velto
