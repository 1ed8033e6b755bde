// Labels of outside text: what they are given of a text and how they are
// measured.
#include "ui/bounded_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "utils/service_text.h"

namespace sorvane {
namespace {

TEST(BoundedLabel, ALongWrappingTextIsMeasuredAtAFewCharactersUntilAShortOneComesBack) {
  const struct { int ownWidthChars; } cases[] = {{-1}, {1}, {kLongTextMinChars + 4}};
  for (const auto& c : cases) {
    Gtk::Label label;
    label.set_width_chars(c.ownWidthChars);
    setBoundedText(label, std::string(3000, 'W'), 3);
    EXPECT_EQ(label.get_width_chars(), std::max(c.ownWidthChars, kLongTextMinChars));
    setBoundedText(label, "short", 3);
    EXPECT_EQ(label.get_width_chars(), c.ownWidthChars);
  }
}

TEST(BoundedLabel, OneLineShowsAScreensWidthOfAHugeTextAndKeepsAnUnchangedOne) {
  const std::string huge(200000, 'W');
  Gtk::Label label;
  setOneLine(label, huge);
  const std::string shown = label.get_text().raw();
  EXPECT_LE(shown.size(), kMaxOneLineBytes + 3);
  EXPECT_EQ(shown.substr(shown.size() - 3), "…");
  EXPECT_FALSE(label.get_line_wrap());

  // The same text again leaves the label as it is, layout and all.
  label.get_layout();
  const PangoLayout* layout = label.get_layout()->gobj();
  setOneLine(label, huge);
  EXPECT_EQ(label.get_layout()->gobj(), layout);
  setOneLine(label, "other");
  EXPECT_EQ(label.get_text(), "other");
}

}  // namespace
}  // namespace sorvane
