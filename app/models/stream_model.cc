/*
 * Reads a stream, checking both keys of each pair and "last_event_at", which is not kept; a
 * missing name becomes empty and a missing count 0.
 */
#include "models/stream_model.h"

namespace sorvane {

using namespace fields;

StreamModel StreamModel::fromJson(const Json& json) {
  requireObject(json, "a stream");
  checkString(json, "last_event_at");
  StreamModel stream;
  stream.name_ = firstString(json, {"stream", "name"}, OtherKeys::typeChecked).value_or("");
  stream.eventCount_ = firstInt(json, {"event_count", "count"}, OtherKeys::typeChecked).value_or(0);
  return stream;
}

}  // namespace sorvane
