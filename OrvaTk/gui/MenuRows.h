// The menu data structure a frame turns into its menu bar: an ordered list of
// rows.
//
//   {}                              separator
//   {"&File"}                       a menu of the menu bar
//   {"&Item\tCtrl+S", "help", ...}  an item with its help string
//   {..., "end"}                    the last item of a submenu
//   {"&Sub", "help", "cascade"}     a submenu entry; the following rows go into it
//   {"end"} with closesSubmenu      closes the innermost open submenu (no entry)
#pragma once

#include <functional>
#include <string>
#include <vector>

class wxCommandEvent;

namespace orva {

struct MenuRow {
    std::vector<std::string> cells;
    std::function<void(wxCommandEvent&)> handler;
    bool missing = false;        // bound to the placeholder handler OnMissingMenu: the entry is disabled
    bool closesSubmenu = false;  // a row that only ends the innermost open submenu
};

using MenuData = std::vector<MenuRow>;

}  // namespace orva
