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
  EXPECT_FALSE(sparse.body());
  EXPECT_FALSE(sparse.emoji());
}

TEST(RealtimeEvent, AMemberOfAnotherTypeMakesTheMessageInvalid) {
  for (const char* text :
       {R"({"org_id": 7})", R"({"organization_id": {}})", R"({"event_id": ["e"]})",
        R"({"body": 1})", R"({"icon_bg": false})", R"([])", R"("notification")"}) {
    EXPECT_THROW(RealtimeEvent::fromJson(Json::parse(text)), JsonTypeError) << text;
  }
}

}  // namespace
}  // namespace sorvane
