#pragma once

#include <functional>
#include <string>

#include "screens/events/event_chain.h"
#include "ui/tinted_icon.h"
#include "ui/view_context.h"

namespace sorvane::detail {

// A 28 × 28 icon button of a panel's header.
class PanelHeaderButton : public PressableBox {
 public:
  PanelHeaderButton(const std::string& iconAsset, const std::string& accessibleName,
                    std::function<void()> onTap);

 private:
  TintedIcon icon_;
};

}  // namespace sorvane::detail
