/*
 * Opens a strict reader labelled with the record's name.
 */
#include "work/work_json.h"

namespace velto {

JsonReader workRecordReader(const Json &json, const char *record) { return JsonReader(json, record); }

} // namespace velto
