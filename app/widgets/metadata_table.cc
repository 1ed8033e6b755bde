#include "widgets/metadata_table.h"

#include <gtkmm/label.h>

#include "ui/bounded_label.h"
#include "ui/style_sheet.h"
#include "utils/service_text.h"

namespace sorvane {

namespace {

// Deeper values are cut short: the service's JSON may nest as deep as its
// parser allows, and the table shows three lines anyway.
constexpr int kMaxDepth = 32;
// The table's two columns are 42 and 58 of these.
constexpr int kColumns = 100;
constexpr int kKeyColumns = 42;

void appendValue(const Json& value, int depth, std::string& out) {
  // Enough for three lines of any width; the label bounds it again.
  if (out.size() > kMaxShownTextBytes) return;
  switch (value.type()) {
    case Json::value_t::string:
      out += value.get_ref<const std::string&>();
      return;
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.dump();
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += fields::numberText(value);
      return;
    case Json::value_t::array:
    case Json::value_t::object: {
      const bool isObject = value.is_object();
      out += isObject ? "{" : "[";
      if (depth >= kMaxDepth) {
        out += "…";
      } else {
        bool first = true;
        for (auto it = value.begin(); it != value.end() && out.size() <= kMaxShownTextBytes; ++it) {
          if (!first) out += ", ";
          first = false;
          if (isObject) out += it.key() + ": ";
          appendValue(*it, depth + 1, out);
        }
      }
      out += isObject ? "}" : "]";
      return;
    }
    default:
      out += value.dump();
      return;
  }
}

}  // namespace

std::string metadataValueText(const Json& value) {
  std::string text;
  appendValue(value, 0, text);
  return boundedText(text);
}

MetadataTable::MetadataTable(const std::vector<Entry>& entries, const std::string& keyHeader,
                             const std::string& valueHeader, const ValueBuilder& valueBuilder,
                             bool showHeader, bool monospaceKeys) {
  useStyleSheet("metadata_table", StyleLayer::theme);
  set_name("metadata-table");
  get_style_context()->add_class("sv-metadata-table");
  // Equal narrow columns, spanned 42 and 58 at a time, share the width in
  // exactly those fractions whatever the texts measure.
  set_column_homogeneous(true);
  set_hexpand(true);
  int row = 0;
  if (showHeader) {
    auto* key = Gtk::manage(new Gtk::Label(keyHeader));
    auto* value = Gtk::manage(new Gtk::Label(valueHeader));
    addRow(row++, *key, *value, true);
  }
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (index == kMaxRows) {
      // Thousands of rows would hold up the window for seconds.
      auto* more = Gtk::manage(new Gtk::Label("…"));
      auto* empty = Gtk::manage(new Gtk::Label());
      addRow(row++, *more, *empty, false);
      break;
    }
    const Entry& entry = entries[index];
    auto* key = Gtk::manage(new Gtk::Label());
    setBoundedText(*key, entry.first, 1);
    // Keys never wrap: one line, cut with an ellipsis.
    key->set_line_wrap(false);
    key->set_ellipsize(Pango::ELLIPSIZE_END);
    if (monospaceKeys) key->get_style_context()->add_class("sv-monospace");
    Gtk::Widget* value = valueBuilder ? valueBuilder(entry) : nullptr;
    if (value == nullptr) {
      auto* text = Gtk::manage(new Gtk::Label());
      setBoundedText(*text, metadataValueText(entry.second), 3);
      text->set_selectable(true);
      value = text;
    } else {
      Gtk::manage(value);
    }
    addRow(row++, *key, *value, false);
  }
  show_all();
}

void MetadataTable::addRow(int row, Gtk::Widget& key, Gtk::Widget& value, bool header) {
  for (Gtk::Widget* cell : {&key, &value}) {
    auto* label = dynamic_cast<Gtk::Label*>(cell);
    if (label != nullptr) {
      label->set_xalign(0);
      label->set_yalign(0);
      // The column decides the width, not the text.
      label->set_width_chars(1);
    }
    cell->set_hexpand(true);
    auto style = cell->get_style_context();
    style->add_class("sv-metadata-cell");
    style->add_class(header ? "sv-metadata-header" : "sv-metadata-text");
    if (row > 0) style->add_class("sv-metadata-below");
  }
  key.get_style_context()->add_class("sv-metadata-key");
  attach(key, 0, row, kKeyColumns, 1);
  attach(value, kKeyColumns, row, kColumns - kKeyColumns, 1);
}

}  // namespace sorvane
