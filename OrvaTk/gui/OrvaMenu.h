// Declarative menus: a utility declares its whole menu bar as a tree of node
// kinds (menus of the menu bar, items, submenus, separators), each with its
// label, shortcut, help string and the name of its handler. Built once with
// the frame, the tree yields the menu rows that the frame turns into its menu
// bar, and can report each entry's path with its enabling rule.
//
// Handler names are dotted paths that start at the node: "NoOperation" is the
// node's own do-nothing handler, "maingui.download" the handler "download"
// that the frame registered, "parent.maingui.OnQuit" goes through the parent
// node. A name that resolves to nothing is logged ("Menu Error: ...") and the
// entry gets a do-nothing handler.
#pragma once

#include "MenuRows.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace orva {

using MenuHandler = std::function<void(wxCommandEvent&)>;

// Something whose members a handler name can walk through.
class HandlerScope {
public:
    using Member = std::variant<std::monostate, MenuHandler, const HandlerScope*>;
    virtual ~HandlerScope() = default;
    // The member of that name: a handler, a further scope, or nothing.
    virtual Member member(const std::string& name) const = 0;
};

// Named handlers that a frame (or a controller) registers.
class NamedHandlers : public HandlerScope {
public:
    void add(const std::string& name, MenuHandler handler) { members_[name] = std::move(handler); }
    Member member(const std::string& name) const override;

private:
    std::map<std::string, Member> members_;
};

// The enabling rule of an entry.
enum class EnableRule {
    AlwaysDisabled,
    AlwaysEnabled,
    WhenMenuHasEnabledSubMenus,  // enabled when a child other than a separator is
};

// A node kind: what a menu declaration states about one entry. The framework's
// kinds below give the defaults; a utility's tree is built from them.
struct MenuNodeKind {
    std::string menuName = "Not Valid";  // "&" marks the mnemonic; "BaseMenu" the root, "Spacer" a separator
    std::string keyboardShortcut;        // "Ctrl+Q", "F1"
    std::string toolTip;
    bool isTopLevelMenu = false;
    bool hasSubMenus = false;
    std::vector<MenuNodeKind> subMenuList;  // children in menu order
    std::string subMenuType = "cascade";
    bool endSubMenu = false;
    std::string callback_name = "NoOperation";
    bool checkable = false;
    EnableRule enable = EnableRule::AlwaysDisabled;
    bool checkedState = false;  // every framework kind is always unchecked
};

// The framework's kinds.
MenuNodeKind baseMenuObject();
MenuNodeKind spacerMenu();
MenuNodeKind subMenu(std::string name, std::vector<MenuNodeKind> children);
MenuNodeKind topLevelMenu(std::string name, std::vector<MenuNodeKind> children);
// An always-enabled item bound to the handler `callbackName`.
MenuNodeKind menuItem(std::string name, std::string callbackName, std::string shortcut = {});

using MenuPath = std::vector<std::string>;

// One node of a built tree.
class MenuNode : public HandlerScope {
public:
    // Builds the node and, depth first, its children; then resolves its handler.
    MenuNode(const MenuNodeKind& kind, const MenuNode* parent = nullptr, const HandlerScope* controller = nullptr,
             const HandlerScope* maingui = nullptr);

    MenuData getMenuDataStructure() const;
    std::vector<std::pair<MenuPath, std::function<bool()>>> getMenuEnabledList() const;
    std::vector<std::tuple<MenuPath, bool, bool>> getMenuCheckableList() const;
    MenuPath getPathToMainMenu() const;
    bool checkEnable() const;
    bool checked() const { return kind_.checkedState; }

    // The default handler: logs that the entry does nothing.
    static void NoOperation(wxCommandEvent& event);

    Member member(const std::string& name) const override;

    const MenuNodeKind& kind() const { return kind_; }
    const std::vector<std::unique_ptr<MenuNode>>& subMenus() const { return subMenus_; }
    const MenuHandler& callback() const { return callback_; }

private:
    bool isSpacer() const { return kind_.menuName == "Spacer"; }
    bool isRoot() const { return kind_.menuName == "BaseMenu"; }
    void appendRows(MenuData& rows) const;

    MenuNodeKind kind_;
    const MenuNode* parent_;
    const HandlerScope* controller_;
    const HandlerScope* maingui_;
    std::vector<std::unique_ptr<MenuNode>> subMenus_;
    MenuHandler callback_;
};

}  // namespace orva
