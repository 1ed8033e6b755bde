// What a notification carries back when the user activates it: a JSON text
// naming the event, built from what the realtime channel sent.
#pragma once

#include <string>

#include "models/realtime_event.h"

typedef struct _GDateTime GDateTime;

namespace sorvane {

// The payload of an event's notification: a JSON object of strings (or
// nulls) in a fixed member order, ending with "ts", the local time `now`.
std::string notificationPayload(const RealtimeEvent& event, GDateTime* now);

// The payload of the notification that sums up the events of a burst held
// back: the members of an event's payload, naming the organization and
// project of the newest of them and neither stream nor event, so that its
// activation brings the window forward on that project's feed.
std::string summaryPayload(const RealtimeEvent& newest, const std::string& title, GDateTime* now);

// Local time as 2024-05-01T12:34:56.789, with three more digits when the
// microseconds are not zero, without a zone.
std::string payloadTimestamp(GDateTime* time);

}  // namespace sorvane
