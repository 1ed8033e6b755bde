// AppUserModel, an end user, from arbitrary JSON.
#include "fuzz/fuzz_json.h"
#include "models/app_user_model.h"

// Builds a user from the parsed input, then reads its name and metadata so that those accessors
// run too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto json = fuzz::parseInput(data, size);
  if (!json) return 0;
  fuzz::buildRecord(*json, [](const Json& input) {
    const auto user = AppUserModel::fromJson(input);
    (void)user.displayName();
    // Replacing invalid UTF-8 keeps dump from throwing past buildRecord.
    if (user.metadata())
      (void)user.metadata()->dump(-1, ' ', false, Json::error_handler_t::replace);
  });
  return 0;
}
