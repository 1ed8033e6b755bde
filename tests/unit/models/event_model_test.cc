/*
 * Checks how events, their neighbours in a chain and streams are read from JSON. Text members go
 * through a list of keys until one holds a value, then to a default, and a wrong type in them
 * throws JsonTypeError. Metadata and the image list are treated more gently: an unsuitable
 * container there counts as empty. The tests pair each fallback with the inputs that must still
 * fail.
 */
#include "models/event_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "models/stream_model.h"

namespace sorvane {
namespace {

// Parses and converts in one call, so a case can sit directly inside EXPECT_THROW or a chained
// accessor.
EventModel event(const char* json) { return EventModel::fromJson(Json::parse(json)); }

TEST(EventModelTest, ReadsEveryFieldFromItsFirstKey) {
  const auto e = event(R"({
    "id": "e1", "title": "Signed up", "content": "**hi**", "stream": "users",
    "icon_image": "emoji_u1f514.png", "icon_bg": "#FFEEDD", "user_id": "cust-7",
    "user_uuid": "u-1", "user_display_as": "Ann", "ts": "2024-05-01T10:00:00Z",
    "before": "e0", "after": "e2", "emoji": "🔔", "notify": 1, "image_count": 0})");
  EXPECT_EQ(e.id(), "e1");
  EXPECT_EQ(e.title(), "Signed up");
  EXPECT_EQ(e.content(), "**hi**");
  EXPECT_EQ(e.stream(), "users");
  EXPECT_EQ(e.iconImage(), "emoji_u1f514.png");
  EXPECT_EQ(e.iconBg(), "#FFEEDD");
  EXPECT_EQ(e.userId(), "cust-7");
  EXPECT_EQ(e.userUuid(), "u-1");
  EXPECT_EQ(e.userDisplayAs(), "Ann");
  EXPECT_EQ(e.ts(), "2024-05-01T10:00:00Z");
  EXPECT_EQ(e.before(), "e0");
  EXPECT_EQ(e.after(), "e2");
}

// Defaults come in two kinds: id, title, stream and ts become empty strings, while content, icon,
// user id and neighbours stay without a value. Metadata is an empty object rather than null, so
// callers can iterate over it without a check.
TEST(EventModelTest, MissingOrNullMembersFallBackToOtherKeysThenDefaults) {
  const auto empty = event("{}");
  EXPECT_EQ(empty.id(), "");
  EXPECT_EQ(empty.title(), "");
  EXPECT_EQ(empty.content(), std::nullopt);
  EXPECT_EQ(empty.stream(), "");
  EXPECT_EQ(empty.iconImage(), std::nullopt);
  EXPECT_EQ(empty.userId(), std::nullopt);
  EXPECT_EQ(empty.ts(), "");
  EXPECT_TRUE(empty.metadata().is_object());
  EXPECT_TRUE(empty.metadata().empty());
  EXPECT_EQ(empty.before(), std::nullopt);
  EXPECT_TRUE(empty.images().empty());

  // None of the first keys is present, so title, content and time each come from another key.
  const auto older = event(R"({"event_name": "Paid", "body": "text", "created_at": "2024-01-02"})");
  EXPECT_EQ(older.title(), "Paid");
  EXPECT_EQ(older.content(), "text");
  EXPECT_EQ(older.ts(), "2024-01-02");

  // A null first key gives way to the next one.
  const auto nulls = event(R"({"title": null, "event_name": "A", "name": "B",
                               "content": null, "description": "D", "ts": null,
                               "created_at": "T"})");
  // Both event_name and name hold a value here; event_name wins, which fixes their order.
  EXPECT_EQ(nulls.title(), "A");
  EXPECT_EQ(nulls.content(), "D");
  EXPECT_EQ(nulls.ts(), "T");
}

// Unlike the event's own id, which must be a string, a user id may be a number or boolean and is
// kept as its JSON text. Null still means no user id, not the text "null".
TEST(EventModelTest, UserIdOfAnyTypeBecomesItsText) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {R"({"user_id": 42})", "42"},           {R"({"user_id": 4.5})", "4.5"},
      {R"({"user_id": true})", "true"},       {R"({"user_id": "abc"})", "abc"},
      {R"({"user_id": null})", std::nullopt},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(event(json).userId(), expected) << json;
}

// Keys keep the order in which they arrived, nested ones too, so a container that sorts its keys
// would fail here. 2 and 2.0 must also remain an integer and a float.
TEST(EventModelTest, MetadataKeepsOrderAndNumberKinds) {
  const auto e = event(R"({"metadata": {"zeta": 2, "alpha": 2.0, "mid": {"b": 1, "a": 2}}})");
  std::vector<std::string> keys;
  for (const auto& [key, value] : e.metadata().items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_TRUE(e.metadata()["zeta"].is_number_integer());
  EXPECT_TRUE(e.metadata()["alpha"].is_number_float());
  EXPECT_EQ(e.metadata()["mid"].dump(), R"({"b":1,"a":2})");

  // Metadata of another shape is replaced by the empty object; it does not fail the event.
  for (const char* json :
       {R"({"metadata": [1, 2]})", R"({"metadata": "x"})", R"({"metadata": null})"}) {
    EXPECT_TRUE(event(json).metadata().empty()) << json;
  }
}

// Six entries go in and three objects come out. Skipped entries leave no gap, so images()[1] is
// the fifth entry of the input and images()[2] the bare {}, whose status becomes "none".
TEST(EventModelTest, ImagesSkipNonObjectsAndDefaultTheirStatus) {
  const auto e = event(R"({"event_images": [
      {"id": "i1", "position": 0, "status": "ready", "key_jpg": "a.jpg", "key_webp": "a.webp"},
      7, "x", null,
      {"status": "failed", "error_code": "too_large"},
      {}]})");
  ASSERT_EQ(e.images().size(), 3u);
  EXPECT_EQ(e.images()[0].status(), "ready");
  EXPECT_EQ(e.images()[0].keyJpg(), "a.jpg");
  EXPECT_EQ(e.images()[0].keyWebp(), "a.webp");
  EXPECT_EQ(e.images()[1].errorCode(), "too_large");
  EXPECT_EQ(e.images()[1].keyJpg(), std::nullopt);
  EXPECT_EQ(e.images()[2].status(), "none");

  // A single object in place of the list gives no images and is not taken as a list of one.
  EXPECT_TRUE(event(R"({"event_images": {"status": "ready"}})").images().empty());
}

// One bad member rejects the event. That includes a fallback key that is not needed, so a numeric
// name fails beside a good title, whereas MetricModel ignores such a fallback. Members inside an
// image are checked as strictly, though non-object images are merely skipped.
TEST(EventModelTest, WrongMemberTypesFailTheEvent) {
  for (const char* json : {
           R"([])",
           R"("event")",
           R"({"id": 5})",
           R"({"title": ["x"]})",
           R"({"title": "ok", "name": 5})",  // every listed key is checked
           R"({"content": false})",
           R"({"stream": 1})",
           R"({"ts": 1714557600})",
           R"({"before": true})",
           R"({"emoji": 5})",
           R"({"image_count": 1.0})",
           R"({"image_count": "3"})",
           R"({"event_images": [{"status": 1}]})",
           R"({"event_images": [{"id": 3}]})",
           R"({"event_images": [{"position": 1.5}]})",
       }) {
    EXPECT_THROW(event(json), JsonTypeError) << json;
  }
  // Members the record does not keep and vouches nothing for.
  EXPECT_NO_THROW(event(R"({"notify": "yes", "emoji": null, "image_count": null})"));
}

// A side that is null or absent has no neighbour. A side that is present must be an object with
// members of the right type, or the whole context fails; an id given as plain text is not enough.
TEST(ChainNeighborTest, ContextSidesAreOptionalNeighbours) {
  const auto context = EventContext::fromJson(Json::parse(
      R"({"before": {"id": "e0", "title": "Cart", "icon_image": "c.png", "icon_bg": "#fff",
                     "emoji": "🛒", "ts": "2024"},
          "after": null})"));
  // The lines below dereference the optional, which is undefined when it is empty, so the test has
  // to stop here.
  ASSERT_TRUE(context.before.has_value());
  EXPECT_EQ(context.before->title(), "Cart");
  EXPECT_EQ(context.before->iconImage(), "c.png");
  EXPECT_EQ(context.before->iconBg(), "#fff");
  EXPECT_FALSE(context.after.has_value());

  const auto empty = EventContext::fromJson(Json::parse("{}"));
  EXPECT_FALSE(empty.before.has_value());
  EXPECT_FALSE(empty.after.has_value());
  EXPECT_EQ(ChainNeighbor::fromJson(Json::parse("{}")).title(), "");

  for (const char* json : {R"({"before": "e0"})", R"({"after": {"ts": 5}})",
                           R"({"before": {"id": 1}})", R"({"after": {"emoji": []}})"}) {
    EXPECT_THROW(EventContext::fromJson(Json::parse(json)), JsonTypeError) << json;
  }
}

// Name and count each have a second key, used when the first is absent or null; with neither, they
// are "" and 0.
TEST(StreamModelTest, NameAndCountFallBackAndRejectWrongTypes) {
  struct Case {
    const char* json;
    std::string name;
    std::int64_t count;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"stream": "checkout", "event_count": 12, "last_event_at": "2024"})", "checkout",
            12},
           {R"({"name": "signups", "count": 5})", "signups", 5},
           {R"({"stream": null, "name": "n", "event_count": null, "count": 3})", "n", 3},
           {R"({})", "", 0},
       }) {
    const auto stream = StreamModel::fromJson(Json::parse(c.json));
    EXPECT_EQ(stream.name(), c.name) << c.json;
    EXPECT_EQ(stream.eventCount(), c.count) << c.json;
  }
  // Counts must be integers that fit 64 signed bits. 1e3 equals 1000 but parses as a float, and
  // 18446744073709551615 is the unsigned maximum, about twice the signed one, so both throw and
  // nothing wraps to a negative count.
  for (const char* json :
       {R"({"event_count": "5"})", R"({"event_count": 5.0})", R"({"count": 1e3})",
        R"({"event_count": 18446744073709551615})", R"({"name": 1})", R"({"last_event_at": 17})"}) {
    EXPECT_THROW(StreamModel::fromJson(Json::parse(json)), JsonTypeError) << json;
  }
}

}  // namespace
}  // namespace sorvane
