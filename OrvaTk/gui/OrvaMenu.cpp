/*
 * Builds the declarative menu tree and turns it into the rows and lists the frame needs. A
 * MenuNode constructor first builds its children depth first, each holding a pointer back to it,
 * then resolves its dotted handler name by walking HandlerScope members outward from itself,
 * keeping a silent do-nothing handler when that fails. appendRows flattens the tree in pre-order
 * into the MenuRow format and adds end rows so that every submenu closes. getPathToMainMenu,
 * getMenuEnabledList and getMenuCheckableList walk the same tree and name each entry by its
 * ampersand-free labels, from the menu bar down. The enabled list holds closures over the nodes,
 * so it is usable only while the tree lives.
 */
#include "OrvaMenu.h"

#include "orvaLogging.h"

#include <algorithm>

namespace orva {
namespace {

void doNothing(wxCommandEvent&) {}

// Splits at every dot and keeps empty parts: "maingui.OnQuit" gives {"maingui", "OnQuit"}, "a..b"
// gives {"a", "", "b"} and "" gives {""}, so an empty part fails resolution like any unknown name.
std::vector<std::string> splitDots(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

// Paths name entries as they are shown: "&File" becomes "File".
std::string withoutAmpersands(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

}  // namespace

// An unregistered name yields the empty member, which the resolver reports as a failure.
HandlerScope::Member NamedHandlers::member(const std::string& name) const {
    auto it = members_.find(name);
    return it == members_.end() ? Member{} : it->second;
}

MenuNodeKind baseMenuObject() { return MenuNodeKind{}; }

MenuNodeKind spacerMenu() {
    MenuNodeKind k;
    k.menuName = "Spacer";
    k.enable = EnableRule::AlwaysEnabled;
    return k;
}

// A submenu resolves "maingui.OnHelp", so without a maingui scope that registered OnHelp it logs a
// Menu Error; its rule stays the default AlwaysDisabled.
MenuNodeKind subMenu(std::string name, std::vector<MenuNodeKind> children) {
    MenuNodeKind k;
    k.menuName = std::move(name);
    k.callback_name = "maingui.OnHelp";
    k.hasSubMenus = true;
    k.subMenuList = std::move(children);
    return k;
}

MenuNodeKind topLevelMenu(std::string name, std::vector<MenuNodeKind> children) {
    // A menu of the menu bar reaches the always-disabled rule through the
    // submenu kind before the always-enabled one: it reports false.
    MenuNodeKind k = subMenu(std::move(name), std::move(children));
    k.callback_name.clear();
    k.isTopLevelMenu = true;
    return k;
}

MenuNodeKind menuItem(std::string name, std::string callbackName, std::string shortcut) {
    MenuNodeKind k;
    k.menuName = std::move(name);
    k.callback_name = std::move(callbackName);
    k.keyboardShortcut = std::move(shortcut);
    k.enable = EnableRule::AlwaysEnabled;
    return k;
}

MenuNode::MenuNode(const MenuNodeKind& kind, const MenuNode* parent, const HandlerScope* controller,
                   const HandlerScope* maingui)
    : kind_(kind), parent_(parent), controller_(controller), maingui_(maingui) {
    // Children are built before this node's handler is resolved, and each stores this node's
    // address as its parent.
    if (kind_.hasSubMenus) {
        for (const MenuNodeKind& child : kind_.subMenuList)
            subMenus_.push_back(std::make_unique<MenuNode>(child, this, controller_, maingui_));
    }
    // The fallback is the silent doNothing, not NoOperation: a menu of the menu bar (empty name)
    // and every failed resolution end up here without NoOperation's log line.
    callback_ = doNothing;
    if (kind_.callback_name.empty()) return;

    // Walk the dotted name from this node through the scopes it names.
    const HandlerScope* scope = this;
    std::string failure;
    const auto parts = splitDots(kind_.callback_name);
    for (size_t i = 0; i < parts.size() && failure.empty(); ++i) {
        Member m = scope->member(parts[i]);
        const bool last = i + 1 == parts.size();
        // A handler counts only at the last part and only when non-empty, so "NoOperation.x" fails
        // at step 1 because a handler cannot be walked through.
        if (auto* handler = std::get_if<MenuHandler>(&m); handler && last && *handler) {
            callback_ = *handler;
            return;
        }
        // A scope counts only before the last part, so a bare "maingui" fails at step 1.
        auto* next = std::get_if<const HandlerScope*>(&m);
        if (!last && next && *next) {
            scope = *next;
            continue;
        }
        failure = "nothing named '" + parts[i] + "' at step " + std::to_string(i + 1);
    }
    // Each iteration returns, descends or sets failure, so this runs only after a failed
    // resolution: "maingui.OnQuit" on a node without a maingui scope logs "nothing named 'maingui'
    // at step 1".
    logLine("Menu Error: " + kind_.menuName + " can't find " + kind_.callback_name + "\n  " + failure);
}

HandlerScope::Member MenuNode::member(const std::string& name) const {
    // Scopes are offered only when their pointer is set, so a node without a parent answers
    // "parent" with nothing rather than with a null scope.
    if (name == "NoOperation") return MenuHandler(&MenuNode::NoOperation);
    if (name == "parent" && parent_) return static_cast<const HandlerScope*>(parent_);
    if (name == "controller" && controller_) return controller_;
    if (name == "maingui" && maingui_) return maingui_;
    return {};
}

void MenuNode::NoOperation(wxCommandEvent&) { logLine("No Operation Defined For Menu Item!"); }

MenuData MenuNode::getMenuDataStructure() const {
    MenuData rows;
    appendRows(rows);
    return rows;
}

void MenuNode::appendRows(MenuData& rows) const {
    if (isSpacer()) {
        rows.push_back(MenuRow{});
        return;
    }
    if (kind_.isTopLevelMenu) {
        // The root adds no row of its own; only its children do.
        if (!isRoot()) rows.push_back(MenuRow{{kind_.menuName}, {}});
    } else {
        MenuRow row;
        std::string label = kind_.menuName;
        // "&Save" with shortcut "Ctrl+S" gives the label "&Save\tCtrl+S".
        if (!kind_.keyboardShortcut.empty()) label += "\t" + kind_.keyboardShortcut;
        row.cells = {label, kind_.toolTip};
        row.handler = callback_;
        // A submenu "&Sub" with tip "More" gives {"&Sub", "More", "cascade"}.
        if (kind_.hasSubMenus) row.cells.push_back(kind_.subMenuType);
        if (kind_.endSubMenu) row.cells.push_back("end");
        rows.push_back(std::move(row));
    }
    if (!kind_.hasSubMenus) return;
    for (const auto& child : subMenus_) child->appendRows(rows);
    // A submenu closes itself: when its last child did not end it (a
    // separator, a nested submenu, or an item without the end mark), an end
    // row of its own follows, so that later rows do not fall into it.
    const bool opensSubmenu = !kind_.isTopLevelMenu && !kind_.endSubMenu;
    // A menu of the menu bar gets no end row, and neither does a node whose own row already
    // carries "end".
    if (!opensSubmenu) return;
    const MenuNode* last = subMenus_.empty() ? nullptr : subMenus_.back().get();
    const bool closedByLastChild = last && !last->isSpacer() && !last->kind_.hasSubMenus && last->kind_.endSubMenu;
    // Children [A, B marked endSubMenu] close through B's "end" cell and add nothing here;
    // children [A, separator], or none at all, get this extra {"end"} row.
    if (!closedByLastChild) {
        MenuRow end;
        end.cells = {"end"};
        end.closesSubmenu = true;
        rows.push_back(std::move(end));
    }
}

MenuPath MenuNode::getPathToMainMenu() const {
    const std::string name = withoutAmpersands(kind_.menuName);
    if (parent_) {
        MenuPath path = parent_->getPathToMainMenu();
        path.push_back(name);
        return path;
    }
    // Only a parentless root gives {}, so root → "&File" → "&Save" yields {"File", "Save"}; a
    // parentless non-root node gives just its own name.
    if (isRoot()) return {};
    return {name};
}

bool MenuNode::checkEnable() const {
    switch (kind_.enable) {
    case EnableRule::AlwaysEnabled: return true;
    case EnableRule::AlwaysDisabled: return false;
    case EnableRule::WhenMenuHasEnabledSubMenus: {
        // Fresh children each time, built (and resolved) anew.
        bool enabled = false;
        for (const MenuNodeKind& childKind : kind_.subMenuList) {
            // Each child kind, separators included, is built with its whole subtree before the
            // separator test, and still built once enabled is true, so any unresolvable handler
            // below logs its Menu Error on every call; no children, or only separators, gives
            // false.
            MenuNode child(childKind, this, controller_, maingui_);
            if (childKind.menuName == "Spacer") continue;
            if (!enabled) enabled = child.checkEnable();
        }
        return enabled;
    }
    }
    // Reached only for a value outside the three rules.
    return false;
}

std::vector<std::pair<MenuPath, std::function<bool()>>> MenuNode::getMenuEnabledList() const {
    std::vector<std::pair<MenuPath, std::function<bool()>>> list;
    // The closure keeps this node's address and must not run after the tree is gone. Separators
    // get an entry too, ending in "Spacer".
    if (!isRoot()) list.emplace_back(getPathToMainMenu(), [this] { return checkEnable(); });
    if (kind_.hasSubMenus) {
        for (const auto& child : subMenus_) {
            auto sub = child->getMenuEnabledList();
            list.insert(list.end(), sub.begin(), sub.end());
        }
    }
    return list;
}

std::vector<std::tuple<MenuPath, bool, bool>> MenuNode::getMenuCheckableList() const {
    std::vector<std::tuple<MenuPath, bool, bool>> list;
    // Only checkable nodes are listed, so the middle value is always true here; the order is
    // pre-order, as in the enabled list.
    if (!isRoot() && kind_.checkable) list.emplace_back(getPathToMainMenu(), kind_.checkable, checked());
    if (kind_.hasSubMenus) {
        for (const auto& child : subMenus_) {
            auto sub = child->getMenuCheckableList();
            list.insert(list.end(), sub.begin(), sub.end());
        }
    }
    return list;
}

}  // namespace orva
