#pragma once
// Handing memory the process no longer uses back to the system once start-up is
// over. Start-up reads some parts of the program's own file exactly once (the
// relocation table, the static initialisers) and leaves freed blocks in the heap;
// the kernel keeps all of it resident until asked.
#include <QtGlobal>

namespace velto {

// Drops the pages wholly inside [data, data + size) from this process's resident
// set, when every one of them belongs to a read-only, never-written part of a
// loaded file (the program's or a library's code and constant data): such a page is
// read back from the file, unchanged, the next time anything touches it. A range
// that reaches a writable mapping, relocated read-only data or memory of no loaded
// file is refused whole: dropping those pages would lose what was written there.
// Answers the number of bytes dropped (0 when refused, or off Linux).
qsizetype releaseCleanPages(const void *data, qsizetype size);

// The program's pages that only start-up reads (its relocation table and static
// initialisers), then the heap's free blocks. Answers the bytes of the program's
// file dropped.
qsizetype releaseStartupOnlyMemory();

} // namespace velto
