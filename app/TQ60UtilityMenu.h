// The utility's menu bar: File, Edit, Actions and Help, each item naming its
// handler on the main window.
#pragma once

#include "OrvaMenu.h"

namespace tq60 {

// The tree's root ("BaseMenu"); its children are the four menus of the bar.
orva::MenuNodeKind TQ60MainMenu();

}  // namespace tq60
