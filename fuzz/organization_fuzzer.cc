// The organizations of a signed-in user's record, from arbitrary JSON.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "models/organization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  // The session holds the user's record as plain (unordered) JSON.
  const auto user =
      nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr,
                            /*allow_exceptions=*/false);
  if (user.is_discarded()) return 0;
  // Reading never refuses a record: nothing may escape.
  for (const auto& organization : Organization::listOf(user)) {
    if (!organization) continue;
    const auto project = organization->pick(organization->id());
    if (project && project->id()) (void)organization->holds(*project->id());
  }
  return 0;
}
