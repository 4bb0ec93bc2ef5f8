// The utility's title: its window title, and the name of its data folder and
// preferences, which the window and tq60-cli share.
#pragma once

namespace tq60 {

inline constexpr char kUtilityTitle[] = "TQ-60 Utility";

}  // namespace tq60
