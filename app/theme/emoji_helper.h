// The colour of the badge behind an emoji picture, from the background value
// the service sends with an event, a chain entry or a metric.
#pragma once

#include <gdkmm/rgba.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane {

// An ARGB colour (alpha in the highest byte), or none without a value.
//
// The value is read as hexadecimal behind an opaque "FF" alpha, after the
// first "#" is dropped: "#RRGGBB" gives an opaque colour, "#AARRGGBB" keeps
// its own alpha because the added "FF" falls above the low 32 bits. A value
// that is no hexadecimal number gives the badge grey; note that "#", the
// empty text and short values such as "#abc" do parse, and give (nearly)
// transparent colours rather than the grey.
std::optional<std::uint32_t> parseEmojiBg(std::optional<std::string_view> value);

// The colour for drawing with GTK.
Gdk::RGBA rgbaFromArgb(std::uint32_t argb);

}  // namespace sorvane
