// Key/value pairs in a framed two-column table, keys taking 42 % of the
// width and values 58 %, as event metadata and user properties are shown.
// Entries are shown in the order given; values are any JSON the service sent.
// The first kMaxRows entries get rows and any further ones one last row
// reading "…", so a map of any size builds a bounded table: callers need
// hand over no more than kMaxRows + 1 entries.
#pragma once

#include <gtkmm/grid.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "models/record_fields.h"

namespace sorvane {

// A value as the table writes it: a string as it is; numbers as
// fields::numberText does (2, 2.0, 0.00001); true, false, null; lists as [a, b] and maps as {k: v},
// nested the same way. Bounded however deep or long the value is.
std::string metadataValueText(const Json& value);

class MetadataTable : public Gtk::Grid {
 public:
  using Entry = std::pair<std::string, Json>;
  // A view for an entry's value (owned by the table from then on), or null
  // for the plain text.
  using ValueBuilder = std::function<Gtk::Widget*(const Entry& entry)>;

  static constexpr std::size_t kMaxRows = 200;

  MetadataTable(const std::vector<Entry>& entries, const std::string& keyHeader,
                const std::string& valueHeader, const ValueBuilder& valueBuilder = {},
                bool showHeader = true, bool monospaceKeys = false);

 private:
  void addRow(int row, Gtk::Widget& key, Gtk::Widget& value, bool header);
};

}  // namespace sorvane
