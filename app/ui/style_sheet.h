// The client's style sheets: files in the assets' styles/ folder, named
// without their extension ("login_screen" is styles/login_screen.css). Their
// colours are the names palette.css defines (@sv_brand, …), which is loaded
// before any other sheet.
//
// A view loads the sheets of the style classes it uses itself, when it is
// built; each sheet is parsed once and added once per display. Where there
// is no assets folder at all (a platform without one, as in tests of code
// alone), views go unstyled, as icons there go undrawn.
#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/cssprovider.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvane {

// Where a sheet's rules sit in the cascade. The theme's rules (and the rules
// of widgets that only set what the theme leaves open) sit above the
// desktop's theme; a screen's own rules above the client's theme.
enum class StyleLayer { theme, screen };

// A sheet that is missing, unreadable or not valid CSS. It is thrown, not
// logged: a sheet left out of an installation or a broken rule fails the
// view that needs it (and so the tests) instead of drawing it wrong.
class StyleSheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Adds the sheet `name` for the default display the first time it is asked
// for; later calls do nothing. Throws StyleSheetError (and adds nothing, so
// the next call tries again).
void useStyleSheet(std::string_view name, StyleLayer layer = StyleLayer::screen);

// The same, from the assets folder `assetsPath` rather than the platform's:
// for the theme, which is applied before the platform is complete.
void useStyleSheet(const std::string& assetsPath, std::string_view name, StyleLayer layer);

// The sheet `name`, parsed once, for widgets that add it to their own style
// context: rules that must reach those widgets and no others. The palette is
// added for the display first. Throws StyleSheetError.
Glib::RefPtr<Gtk::CssProvider> widgetStyleSheet(std::string_view name);

}  // namespace sorvane
