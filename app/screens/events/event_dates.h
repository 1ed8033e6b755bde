// How event times read: relative on event cards and chain rows ("5m ago"),
// in full in the event panel. The relative texts are the same in every
// language. Times are shown in the desktop's time zone.
#pragma once

#include <chrono>
#include <string>

namespace sorvane {

// "just now" under a minute (and for a time in the future), then whole
// minutes, hours or days ("5m ago", "3h ago", "2d ago"), and from seven days
// on the local date as dd/mm/yyyy. A text that is no ISO 8601 date and time
// shows as its first 10 characters; an empty one as nothing.
std::string formatDate(const std::string& ts, std::chrono::system_clock::time_point now);
std::string formatDate(const std::string& ts);

// The local date and time as "dd/mm/yyyy HH:MM:SS" (24-hour clock); an empty
// text gives nothing, a text that is no ISO 8601 date and time comes back
// unchanged.
std::string formatFullDate(const std::string& ts);

}  // namespace sorvane
