// The confirmation asked before anything is deleted: a modal alert with the
// question, what will be lost, Cancel and a red Delete. The keyboard starts
// on Cancel, so Enter alone never deletes.
#pragma once

#include <string>

#include "core/future.h"
#include "theme/palette.h"
#include "ui/view_context.h"

namespace sorvane {

inline constexpr const char* kDestructiveRed = palette::kDanger;

// True only when the user chose Delete; Cancel, Escape and a click beside
// the dialog answer false. Fails with Cancelled when the navigator goes with
// the dialog still open.
Future<bool> confirmDeletion(ViewContext& context, std::string title, std::string message);

}  // namespace sorvane
