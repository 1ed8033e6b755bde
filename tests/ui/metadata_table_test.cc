// The key/value table: how values read, and its columns on a real display.
#include "widgets/metadata_table.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/main_loop.h"
#include "support/widget_tree.h"
#include "utils/service_text.h"

namespace sorvane {
namespace {

// Works in two layers: first the function that turns a JSON value into text, which needs no
// window, then the table widget that shows such values in a grid. The layout tests put a table in
// a window, run the main loop until the table has been given a width, and read allocations and
// Pango layouts after that, because earlier numbers would say nothing. Cells are found by grid
// position through the fixture's helpers; with a header shown, entries start at row 1, without one
// at row 0.
TEST(MetadataValueText, WritesEveryJsonTypeAsTheTableShowsIt) {
  // Parsing keeps integers and floating-point numbers apart, so "2" prints bare while "2.0" keeps
  // its fraction, and 1e16 gets seventeen digits and ".0". 18446744073709551615 is the largest
  // unsigned 64-bit integer, which a double cannot hold exactly. The object with "b" before "a"
  // must come out in that order, not sorted.
  const struct {
    const char* json;
    std::string text;
  } cases[] = {
      {R"("plain \"text\"")", "plain \"text\""},
      {"2", "2"},
      {"-7", "-7"},
      {"2.0", "2.0"},
      {"1.5", "1.5"},
      // Written out in full, never in exponent form.
      {"1e-05", "0.00001"},
      {"-2.5e-7", "-0.00000025"},
      {"1e16", "10000000000000000.0"},
      {"1.5e300", "15" + std::string(299, '0') + ".0"},
      {"0.1", "0.1"},
      {"-0.0", "-0.0"},
      {"18446744073709551615", "18446744073709551615"},
      {R"({"tiny": 5e-324})", "{tiny: 0." + std::string(323, '0') + "5}"},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {R"([1, "a", null])", "[1, a, null]"},
      {R"({"a": 1})", "{a: 1}"},
      {R"({"b": [true, {"c": 2.5}], "a": {}})", "{b: [true, {c: 2.5}], a: {}}"},
      {"[]", "[]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(metadataValueText(Json::parse(c.json)), c.text) << c.json;
  }
}

TEST(MetadataValueText, StaysBoundedHoweverDeepOrLongTheValue) {
  Json deep = 1;
  // Json::array is spelled out because braces around a single Json may copy the value instead of
  // nesting it. After 300 passes the number sits inside 300 arrays.
  for (int i = 0; i < 300; ++i) deep = Json::array({deep});
  const std::string deepText = metadataValueText(deep);
  EXPECT_NE(deepText.find("[…]"), std::string::npos);
  // Uncut, the brackets alone would take 600 bytes, so staying within 200 shows that the nesting
  // was cut.
  EXPECT_LE(deepText.size(), 200u);

  Json wide = Json::array();
  for (int i = 0; i < 100000; ++i) wide.push_back("item");
  const std::string wideText = metadataValueText(wide);
  // One "…" takes three bytes in UTF-8, which is the room allowed past the limit.
  EXPECT_LE(wideText.size(), kMaxShownTextBytes + 3);
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix.
  EXPECT_EQ(wideText.rfind("[item, item", 0), 0u);
}

class MetadataTableTest : public ::testing::Test {
 protected:
  // Looks at direct children only, so a label inside a button made by a builder is not counted. A
  // row of plain text gives two labels, key and value.
  static std::vector<Gtk::Label*> labelsOf(Gtk::Grid& grid) {
    std::vector<Gtk::Label*> labels;
    for (Gtk::Widget* child : grid.get_children()) {
      if (auto* label = dynamic_cast<Gtk::Label*>(child)) labels.push_back(label);
    }
    return labels;
  }
  // The cell at `row`, `column` 0 (key) or 1 (value).
  static Gtk::Widget* cell(Gtk::Grid& grid, int row, int column) {
    // Values are attached at grid column 42, in line with the 42 percent that keys are expected to
    // take. An empty position gives null.
    return grid.get_child_at(column == 0 ? 0 : 42, row);
  }
};

TEST_F(MetadataTableTest, KeysTakeFortyTwoPercentAndValuesTheRestInTheirOrder) {
  Gtk::Window window;
  window.set_default_size(1000, 200);
  MetadataTable table(
      {{"zeta", Json("last letter")}, {"alpha", Json(2.0)}, {std::string(300, 'k'), Json(1)}},
      "Key", "Value");
  window.add(table);
  window.show_all();
  // The window may pass through smaller allocations first, so the wait is for the full 1000 pixels
  // that the widths below are worked out from.
  ASSERT_TRUE(testing::iterateUntil([&] { return table.get_allocated_width() >= 1000; }));
  testing::drainMainLoop();

  auto* header = dynamic_cast<Gtk::Label*>(cell(table, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->get_text(), "Key");
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(cell(table, 1, 0))->get_text(), "zeta") << "not sorted";
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(cell(table, 2, 1))->get_text(), "2.0");

  // The long key does not widen its column: it ends in an ellipsis.
  const int width = table.get_allocated_width();
  // Row 0 is the header, so it has to follow the same split as the three entries.
  for (int row = 0; row < 4; ++row) {
    const int keyWidth = cell(table, row, 0)->get_allocated_width();
    // For a table 1000 wide this means 420 for the key and 580 for the value, with two pixels of
    // slack for rounding.
    EXPECT_NEAR(keyWidth, width * 0.42, 2) << row;
    EXPECT_NEAR(cell(table, row, 1)->get_allocated_width(), width * 0.58, 2) << row;
  }
  auto* longKey = dynamic_cast<Gtk::Label*>(cell(table, 3, 0));
  EXPECT_TRUE(pango_layout_is_ellipsized(longKey->get_layout()->gobj()));
  // A layout can also be ellipsized after several lines, so the single line is checked separately.
  EXPECT_EQ(pango_layout_get_line_count(longKey->get_layout()->gobj()), 1);
}

TEST_F(MetadataTableTest, ValuesStopAfterThreeLinesAndABuilderMayShowItsOwnView) {
  Gtk::Window window;
  window.set_default_size(400, 200);
  std::string story;
  // Gives 300 characters, far more than three lines hold in a column of about 232 pixels.
  for (int i = 0; i < 60; ++i) story += "word ";
  MetadataTable table(
      {{"story", Json(story)}, {"id", Json("u-1")}}, "Key", "Value",
      [](const MetadataTable::Entry& entry) -> Gtk::Widget* {
        // Null leaves the entry to the table's own label, which is how "story" still gets its
        // three-line text.
        if (entry.first != "id") return nullptr;
        return new Gtk::Button(entry.second.get<std::string>());
      },
      /*showHeader=*/false, /*monospaceKeys=*/true);
  window.add(table);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return table.get_allocated_width() > 0; }));
  testing::drainMainLoop();

  auto* value = dynamic_cast<Gtk::Label*>(cell(table, 0, 1));
  ASSERT_NE(value, nullptr) << "no header row: the first entry comes first";
  EXPECT_EQ(pango_layout_get_line_count(value->get_layout()->gobj()), 3);
  EXPECT_TRUE(pango_layout_is_ellipsized(value->get_layout()->gobj()));
  EXPECT_TRUE(value->get_selectable());
  EXPECT_NE(dynamic_cast<Gtk::Button*>(cell(table, 1, 1)), nullptr);
  EXPECT_TRUE(cell(table, 1, 0)->get_style_context()->has_class("sv-monospace"));
}

TEST_F(MetadataTableTest, ManyEntriesShowTheFirstOnesAndAMarkForTheRest) {
  const auto entries = [](std::size_t count) {
    std::vector<MetadataTable::Entry> out;
    for (std::size_t i = 0; i < count; ++i) out.emplace_back("k" + std::to_string(i), Json(i));
    return out;
  };
  // Tries the limit, one past it and far past it. Any excess adds a single marked row, so 100000
  // entries take as many rows as kMaxRows + 1 do.
  const struct {
    std::size_t given;
    std::size_t rows;
    bool marked;
  } cases[] = {
      {MetadataTable::kMaxRows, MetadataTable::kMaxRows, false},
      {MetadataTable::kMaxRows + 1, MetadataTable::kMaxRows + 1, true},
      {100000, MetadataTable::kMaxRows + 1, true},
  };
  for (const auto& c : cases) {
    MetadataTable table(entries(c.given), "Key", "Value", {}, /*showHeader=*/false);
    // The division drops a remainder, so the marked row must have two labels as well or the count
    // would be one short.
    const int rows = static_cast<int>(labelsOf(table).size()) / 2;
    EXPECT_EQ(rows, static_cast<int>(c.rows)) << c.given;
    auto* last = dynamic_cast<Gtk::Label*>(cell(table, rows - 1, 0));
    ASSERT_NE(last, nullptr);
    // Compares two booleans, so a mark that appears at exactly kMaxRows fails just as a missing
    // one does.
    EXPECT_EQ(last->get_text() == "…", c.marked) << c.given;
  }
}

TEST_F(MetadataTableTest, AnUnbrokenWordStaysInsideItsColumn) {
  Gtk::Window window;
  window.set_default_size(400, 200);
  const std::string word(200000, 'W');
  // The word is tried as a key, as a string value and inside an array, whose text is put together
  // separately.
  MetadataTable table({{word, Json(word)}, {"list", Json::array({word})}}, "Key", "Value");
  window.add(table);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return table.get_allocated_width() > 0; }));
  testing::drainMainLoop();
  EXPECT_EQ(window.get_width(), 400);
  for (int row = 1; row < 3; ++row) {
    EXPECT_LE(cell(table, row, 0)->get_allocated_width(), 400 * 0.42 + 2) << row;
    EXPECT_LE(cell(table, row, 1)->get_allocated_width(), 400 * 0.58 + 2) << row;
  }
  EXPECT_LE(testing::longestUnbrokenRun(table), kMaxUnbrokenRun);
}

TEST_F(MetadataTableTest, ACopiedValueHasNoneOfTheBreaksAddedToWrapIt) {
  const std::string token(100, 'T');
  Gtk::Window window;
  window.set_default_size(1000, 200);
  MetadataTable table({{"token", Json(token)}}, "Key", "Value", {}, /*showHeader=*/false);
  window.add(table);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return table.get_mapped(); }));
  auto* value = dynamic_cast<Gtk::Label*>(cell(table, 0, 1));
  ASSERT_NE(value, nullptr);
  // Without added breaks in the shown text, the comparison at the end would pass without proving
  // anything.
  ASSERT_NE(value->get_text().raw(), token) << "shown with places to wrap";
  value->select_region(0, -1);
  // Emitting the label's key binding signal runs its own copy handler, as the keyboard shortcut
  // does. The selection before it ends at -1, meaning the end of the text.
  g_signal_emit_by_name(value->gobj(), "copy-clipboard");
  EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), token);
}

}  // namespace
}  // namespace sorvane
