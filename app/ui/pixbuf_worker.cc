/*
 * Runs the decode inside a worker task that adopts its new reference before completing.
 */
#include "ui/pixbuf_worker.h"

#include <utility>

#include "core/worker.h"

namespace sorvane {

Future<GRef<GdkPixbuf>> decodeOnWorker(std::function<GdkPixbuf*()> decode) {
  return onWorker<GRef<GdkPixbuf>>(
      [decode = std::move(decode)] { return GRef<GdkPixbuf>::adopt(decode()); });
}

}  // namespace sorvane
