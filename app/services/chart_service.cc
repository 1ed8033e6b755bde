#include "services/chart_service.h"

#include "services/url_encoding.h"

namespace sorvane {

Future<Json> ChartService::getChartData(std::string chartId, std::string query,
                                        GCancellable* cancellable) const {
  // A coroutine so that an unusable identifier fails the Future rather than
  // the call; `this` is not used after the request starts.
  auto pending = get("charts/" + encodePathSegment(chartId) + "/data?" + query, cancellable);
  co_return co_await pending.taken();
}

}  // namespace sorvane
