/*
 * Runs small JSON documents through Organization and compares what its accessors return with
 * tables of expected values. The tests cover three steps: reading one organization with its
 * projects, listing the organizations of a user record, and picking a project by id. A member that
 * is absent or of the wrong type is expected to come back as an empty optional, not as an error.
 * The rows print their input on failure, so a broken case can be found without counting.
 */
#include "models/organization.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane {
namespace {

using nlohmann::json;
using Text = std::optional<std::string>;

// A project as "id/name", a missing member as "-".
std::string shown(const Project& project) {
  // Each half falls back on its own, so a missing name shows as "A2/-" while an empty one would
  // show as "A2/".
  return project.id().value_or("-") + "/" + project.name().value_or("-");
}

TEST(OrganizationTest, MembersOfTheWrongTypeReadAsMissing) {
  struct Case {
    const char* json;
    Text id, name, picture;
    std::vector<std::string> projects;
  };
  const Case cases[] = {
      {R"({"id": "A", "name": "Acme", "profile_picture_url": "https://p/a.png",
           "projects": [{"id": "A1", "name": "Shop"}, {"id": "A2"}], "plan": "pro"})",
       "A",
       "Acme",
       "https://p/a.png",
       {"A1/Shop", "A2/-"}},
      {R"({"id": "A", "name": "", "profile_picture_url": ""})", "A", "", "", {}},
      {R"({})", std::nullopt, std::nullopt, std::nullopt, {}},
      {R"({"id": 7, "name": null, "profile_picture_url": ["x"], "projects": {"id": "A1"}})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {}},
      // Entries that are not objects keep their place: the lists show them.
      {R"({"id": "A", "projects": [5, null, {"id": 1, "name": "One"}, {"id": "A4"}]})",
       "A",
       std::nullopt,
       std::nullopt,
       {"-/-", "-/-", "-/One", "A4/-"}},
      {R"("A")", std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const Organization org = Organization::fromJson(json::parse(c.json));
    EXPECT_EQ(org.id(), c.id) << c.json;
    EXPECT_EQ(org.name(), c.name) << c.json;
    EXPECT_EQ(org.profilePictureUrl(), c.picture) << c.json;
    std::vector<std::string> projects;
    // Flattening to text lets one comparison cover the number of projects, their order and both
    // members.
    for (const Project& project : org.projects()) projects.push_back(shown(project));
    EXPECT_EQ(projects, c.projects) << c.json;
  }
}

TEST(OrganizationTest, TheUserRecordListsEveryEntryButOnlyObjectsAreOrganizations) {
  struct Case {
    const char* user;
    // An empty optional stands for an organization without an id, which is a different result from
    // "?".
    std::vector<Text> ids;  // "?" for an entry that is no organization
  };
  const Case cases[] = {
      {R"({"organizations": [{"id": "A"}, {"name": "nameless"}, {"id": "B"}]})",
       {"A", std::nullopt, "B"}},
      {R"({"organizations": [5, {"id": "B"}, "C", null]})", {"?", "B", "?", "?"}},
      {R"({"organizations": []})", {}},
      {R"({"organizations": {"id": "A"}})", {}},
      {R"({"organizations": null})", {}},
      {R"({"email": "ada@example.com"})", {}},
      {R"([{"organizations": [{"id": "A"}]}])", {}},
  };
  for (const auto& c : cases) {
    std::vector<Text> ids;
    for (const auto& entry : Organization::listOf(json::parse(c.user))) {
      // In the row [5, {"id": "B"}, "C", null] the three entries that are not objects arrive empty
      // and become "?", so positions still line up with the input.
      ids.push_back(entry ? entry->id() : Text("?"));
    }
    EXPECT_EQ(ids, c.ids) << c.user;
  }
}

TEST(OrganizationTest, PickTakesTheFirstMatchElseTheFirstProject) {
  // Two projects share the id P2, so the test can tell the first match from a later one.
  const Organization org = Organization::fromJson(json::parse(
      R"({"projects": [{"name": "no id"}, {"id": "P2", "name": "first"},
                       {"id": "P2", "name": "second"}]})"));
  struct Case {
    Text wanted;
    std::string picked;
  };
  const Case cases[] = {
      {"P2", "P2/first"},
      {"gone", "-/no id"},
      {std::nullopt, "-/no id"},
  };
  for (const auto& c : cases) {
    const auto picked = org.pick(c.wanted);
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(picked) << c.wanted.value_or("(none)");
    EXPECT_EQ(shown(*picked), c.picked) << c.wanted.value_or("(none)");
  }
  EXPECT_TRUE(org.holds("P2"));
  // "no id" is the name of the first project: holds() compares ids, not names.
  EXPECT_FALSE(org.holds("no id"));
  // With no projects there is nothing to fall back on, so pick() returns nothing.
  EXPECT_FALSE(Organization::fromJson(json::parse(R"({"projects": []})")).pick("P1"));
}

}  // namespace
}  // namespace sorvane
