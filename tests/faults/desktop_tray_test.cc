// The desktop's tray host leaving and coming back under the running client:
// the icon registers again with the new host, and closing the window hides
// it only while a tray icon leads back to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop_faults.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/tray_watcher.h"

namespace sorvane {
namespace {

using testing::iterateUntil;
using testing::TestTrayWatcher;

std::string textOf(GVariant* value) {
  if (value == nullptr) return "(none)";
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(value, nullptr)
                         : "";
  g_variant_unref(value);
  return text;
}

TEST(TrayHostFaults, TheIconRegistersAgainWhenTheHostReturnsAndClosingFollowsTheHost) {
  // Signed out: the client then reaches no service.
  for (const char* key : {"auth_token", "cached_user"}) {
    testing::runUntilComplete(testing::keyring()->remove(key));
  }
  auto host = std::make_unique<TestTrayWatcher>();
  faults::RunningClient client;
  ASSERT_TRUE(client.start());
  ASSERT_TRUE(iterateUntil([&] { return !host->items.empty(); }));

  gtk_window_close(client.gtk());
  ASSERT_TRUE(iterateUntil([&] { return !client.visible(); })) << "hidden to the tray";

  // The panel ends while the window is hidden: nothing would lead back to
  // it, so it comes back (minimized), and closing no longer hides it.
  host.reset();
  ASSERT_TRUE(iterateUntil([&] { return client.visible(); }));
  gtk_window_close(client.gtk());
  testing::drainMainLoop();
  EXPECT_TRUE(client.visible());

  // A panel starts again: the icon registers with it, as it was.
  host = std::make_unique<TestTrayWatcher>();
  ASSERT_TRUE(iterateUntil([&] { return !host->items.empty(); }))
      << "the icon did not register with the returning host";
  EXPECT_EQ(textOf(host->itemProperty(0, "Id")), "app.sorvane.sorvane_desktop");
  EXPECT_EQ(textOf(host->itemProperty(0, "Status")), "Active");
  EXPECT_EQ(textOf(host->itemProperty(0, "Title")), "Sorvane");
  gtk_window_close(client.gtk());
  EXPECT_TRUE(iterateUntil([&] { return !client.visible(); })) << "hidden to the tray again";
}

}  // namespace
}  // namespace sorvane
