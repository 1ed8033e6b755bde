/*
 * Checks how a RealtimeEvent is built from a service message: complete, sparse, with NUL
 * characters in its texts, and with members of the wrong type. A missing or null member gets a
 * fallback, while a member of another type throws JsonTypeError. NULs are replaced by the parse
 * step, before fromJson() sees the text.
 */
#include "models/realtime_event.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(RealtimeEvent, ReadsEveryMemberAndFallsBackWhereMissing) {
  const auto full = RealtimeEvent::fromJson(Json::parse(R"({
    "type": "notification", "event_id": "e1", "org_id": "o1", "project_id": "p1",
    "stream": "signups", "title": "New user", "body": "ada joined", "emoji": "1f514",
    "icon_image": "bell", "icon_bg": "#EEF2F4"})"));
  EXPECT_EQ(full.eventId(), "e1");
  EXPECT_EQ(full.orgId(), "o1");
  EXPECT_EQ(full.projectId(), "p1");
  EXPECT_EQ(full.stream(), "signups");
  EXPECT_EQ(full.title(), "New user");
  EXPECT_EQ(full.body(), "ada joined");
  EXPECT_EQ(full.emoji(), "1f514");
  EXPECT_EQ(full.iconImage(), "bell");
  EXPECT_EQ(full.iconBg(), "#EEF2F4");

  const auto sparse = RealtimeEvent::fromJson(
      Json::parse(R"({"organization_id": "o2", "title": null, "body": null})"));
  EXPECT_EQ(sparse.orgId(), "o2") << "the older key stands in";
  EXPECT_EQ(sparse.eventId(), "");
  EXPECT_EQ(sparse.title(), "");
  // A null title reads as an empty string, but a null body stays an empty optional, so callers can
  // tell it from an empty text.
  EXPECT_FALSE(sparse.body());
  EXPECT_FALSE(sparse.emoji());
}

TEST(RealtimeEvent, ANulInAFrameBecomesAReplacementCharacterInEveryText) {
  // C interfaces (notifications, labels) would end the text at a NUL.
  const auto frame = tryParseServiceJson(
      R"({"type":"notification","event_id":"e\u00001","title":"a\u0000b","body":"\u0000"})");
  ASSERT_TRUE(frame.has_value());
  const RealtimeEvent event = RealtimeEvent::fromJson(*frame);
  EXPECT_EQ(event.eventId(), "e\uFFFD1");
  EXPECT_EQ(event.title(), "a\uFFFDb");
  EXPECT_EQ(event.body(), std::optional<std::string>("\uFFFD"));
  // Replacement reaches nested arrays and objects and works per character: two NULs give two
  // replacement characters.
  EXPECT_EQ(parseServiceJson(R"(["x\u0000", {"k": "\u0000\u0000"}])"),
            Json::parse(R"(["x\uFFFD", {"k": "\uFFFD\uFFFD"}])"));
}

TEST(RealtimeEvent, AMemberOfAnotherTypeMakesTheMessageInvalid) {
  // The last two texts are valid JSON, but their top level is not an object.
  for (const char* text :
       {R"({"org_id": 7})", R"({"organization_id": {}})", R"({"event_id": ["e"]})",
        R"({"body": 1})", R"({"icon_bg": false})", R"([])", R"("notification")"}) {
    EXPECT_THROW(RealtimeEvent::fromJson(Json::parse(text)), JsonTypeError) << text;
  }
}

}  // namespace
}  // namespace sorvane
