#pragma once
// Stand-ins for the records that travel as a route's extra value; only the type
// name counts.
#include <QString>

namespace velto::test_records {
struct PoolLetter {
    QString id;
};
struct GlassLetter {
    QString id;
};
struct VoiceLetter {
    QString id;
};
struct PoolVoiceLetter {
    QString id;
};
struct PoolThought {
    QString id;
};
} // namespace velto::test_records
