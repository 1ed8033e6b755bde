// The style sheets: a sheet that cannot be loaded fails the view that asks
// for it, and the sheets the build ships parse and take every colour from
// the palette.
#include "ui/style_sheet.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform.h"
#include "theme/palette.h"

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// Built before main runs, from the assets path compiled in. The fixture copies the palette from
// here, while the last test walks the folder itself.
const fs::path kShipped = fs::path(SORVANE_TEST_ASSETS_DIR) / "styles";

// A file that cannot be opened gives an empty string and no error, so a caller has to check that
// it found what it expects.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string withoutComments(const std::string& css) {
  return std::regex_replace(css, std::regex(R"(/\*[\s\S]*?\*/)"), "");
}

// An assets folder of the test's own, holding the shipped palette and the
// sheets the test writes; each test's folder is new, so no sheet a test asks
// for has been loaded before.
class StyleSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* folder = g_dir_make_tmp("sorvane-styles-XXXXXX", nullptr);
    assets_ = folder;
    // The path made its own copy of the name above, so GLib's string can go.
    g_free(folder);
    fs::create_directory(assets_ / "styles");
    fs::copy_file(kShipped / "palette.css", assets_ / "styles" / "palette.css");
    Platform p;
    p.assetsPath = assets_.string();
    setPlatform(p);
  }

  // The platform lets go of the folder before the folder is deleted.
  void TearDown() override {
    setPlatform(Platform{});
    fs::remove_all(assets_);
  }

  fs::path sheet(const std::string& name) const { return assets_ / "styles" / (name + ".css"); }
  void write(const std::string& name, const std::string& css) const {
    std::ofstream(sheet(name)) << css;
  }

  fs::path assets_;
};

// Gives the message of a failed load, or an empty string when the sheet loaded. An exception of
// another type passes through and fails the test.
std::string loadError(const std::string& name) {
  try {
    useStyleSheet(name);
  } catch (const StyleSheetError& error) {
    return error.what();
  }
  return {};
}

TEST_F(StyleSheetTest, AMissingSheetFailsNamingItsFileUntilItIsThere) {
  const std::string missing = loadError("missing");
  EXPECT_NE(missing.find(sheet("missing").string()), std::string::npos) << missing;
  EXPECT_THROW(widgetStyleSheet("missing"), StyleSheetError);
  EXPECT_FALSE(loadError("missing").empty()) << "a failed sheet is not taken as loaded";

  // Once the file is there, its rules reach the display in the palette's
  // colours.
  write("missing", ".sv-sheet-test-label { color: @sv_brand; }\n");
  EXPECT_EQ(loadError("missing"), "");
  Gtk::Window window;
  Gtk::Label label("text");
  label.get_style_context()->add_class("sv-sheet-test-label");
  window.add(label);
  // The window is not shown: the style context works out the label's colour without anything being
  // drawn.
  EXPECT_EQ(label.get_style_context()->get_color(), Gdk::RGBA(palette::kBrand));
}

TEST_F(StyleSheetTest, AnUnreadableOrBrokenSheetFails) {
  // A folder at the sheet's path: something is there, but it cannot be read as a file.
  fs::create_directory(sheet("folder"));
  write("unparsable", ".sv-sheet-test { color: ; }\n");
  write("misspelt", ".sv-sheet-test { colr: @sv_brand; }\n");
  write("unclosed", ".sv-sheet-test { color: @sv_brand;\n");
  for (const char* name : {"folder", "unparsable", "misspelt", "unclosed"}) {
    SCOPED_TRACE(name);
    // A sheet that loads fails here too: its empty message does not contain the path.
    EXPECT_NE(loadError(name).find(sheet(name).string()), std::string::npos);
    EXPECT_THROW(widgetStyleSheet(name), StyleSheetError);
  }
}

TEST(ShippedStyleSheets, ParseAndNameEveryColourFromThePalette) {
  Platform p;
  p.assetsPath = SORVANE_TEST_ASSETS_DIR;
  setPlatform(p);

  std::set<std::string> palette;
  const std::string paletteText = withoutComments(readFile(kShipped / "palette.css"));
  // For "@define-color sv_brand " the first group is "sv_brand": `\w` takes in the underscore, and
  // the space ends the name.
  const std::regex definition(R"(@define-color (\w+) )");
  for (std::sregex_iterator it(paletteText.begin(), paletteText.end(), definition), end; it != end;
       ++it) {
    palette.insert((*it)[1]);
  }
  // Guards the reading above: with nothing read, the set would be empty and the failures below
  // would blame the sheets.
  ASSERT_TRUE(palette.contains("sv_brand"));

  // Every word after an at sign counts as a colour name, so an at-rule such as @keyframes in a
  // shipped sheet would be reported as missing from the palette.
  const std::regex named(R"(@(\w+))");
  // Matches "#fff", "#3366ccff" and "rgba(". An id selector made of hex digits alone, such as
  // "#facade", would match as well; "#header" does not.
  const std::regex literal(R"(#[0-9A-Fa-f]{3,8}\b|\b(rgba?|hsla?)\()");
  int sheets = 0;
  for (const auto& entry : fs::directory_iterator(kShipped)) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    ++sheets;
    EXPECT_NO_THROW(widgetStyleSheet(name));
    // The palette must load like the others, but it is where literal colours belong.
    if (name == "palette") continue;
    // Kept in a variable because the iterators and the match below point into this text.
    const std::string css = withoutComments(readFile(entry.path()));
    for (std::sregex_iterator it(css.begin(), css.end(), named), end; it != end; ++it) {
      EXPECT_TRUE(palette.contains((*it)[1])) << "not in the palette: " << it->str();
    }
    std::smatch found;
    EXPECT_FALSE(std::regex_search(css, found, literal)) << "a colour of its own: " << found.str();
  }
  // The palette alone would make one, and then no sheet would have had its colours checked.
  EXPECT_GT(sheets, 1);
  setPlatform(Platform{});
}

}  // namespace
}  // namespace sorvane
