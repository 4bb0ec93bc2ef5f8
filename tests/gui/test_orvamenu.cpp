// Declarative menus: rows, paths, enabling rules and handler resolution.
#include "OrvaMenu.h"
#include "WxAssertFails.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>
#include <wx/event.h>

namespace {

using orva::MenuNode;
using orva::MenuNodeKind;

// Keeps only the cells of each row, so a whole menu can be compared as one nested vector; the
// handlers and other row fields are left out of the comparison.
std::vector<std::vector<std::string>> cellsOf(const orva::MenuData& rows) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows) out.push_back(r.cells);
    return out;
}

// A frame's registered handlers, counting calls.
struct Frame {
    // The table that the menus' handler names are looked up in; nodes receive it as a pointer, so
    // a Frame has to outlive every MenuNode built with it.
    orva::NamedHandlers handlers;
    std::vector<std::string> calls;
    Frame() {
        // Each handler captures `this` and appends its own name to `calls`, so the order of
        // `calls` shows which rows fired; a copied Frame would still record into the original.
        for (const char* name : {"download", "OnEraseData", "OnQuit", "OnHelp"})
            handlers.add(name, [this, name](wxCommandEvent&) { calls.push_back(name); });
    }
};

// Three items and one separator, whose handler names all start at "maingui."; Erase has no
// shortcut, so its row label gets no tab.
MenuNodeKind fileMenu() {
    return orva::topLevelMenu("&File", {orva::menuItem("&Download Data", "maingui.download", "Ctrl+S"),
                                        orva::menuItem("&Erase Data...", "maingui.OnEraseData"), orva::spacerMenu(),
                                        orva::menuItem("E&xit", "maingui.OnQuit", "Ctrl+Q")});
}

TEST(OrvaMenu, RowsOfAMenuBarMenuAndItsItems) {
    Frame frame;
    MenuNode root(orva::topLevelMenu("BaseMenu", {fileMenu()}), nullptr, nullptr, &frame.handlers);
    const orva::MenuData rows = root.getMenuDataStructure();
    const std::vector<std::vector<std::string>> expected{
        {"&File"}, {"&Download Data\tCtrl+S", ""}, {"&Erase Data...", ""}, {}, {"E&xit\tCtrl+Q", ""}};
    EXPECT_EQ(cellsOf(rows), expected);

    wxCommandEvent event;
    // Only the three item rows reach the frame's handlers; the title and separator rows add
    // nothing to `calls`.
    for (const auto& row : rows) {
        if (row.handler) row.handler(event);
    }
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"download", "OnEraseData", "OnQuit"}));
    // Index 3 is Exit because the separator holds index 2; path labels drop the ampersand ("E&xit"
    // becomes "Exit"), and the invisible root "BaseMenu" is not part of the path.
    EXPECT_EQ(root.subMenus()[0]->subMenus()[3]->getPathToMainMenu(), (orva::MenuPath{"File", "Exit"}));
    EXPECT_TRUE(root.getPathToMainMenu().empty());
}

TEST(OrvaMenu, EffectiveEnablingOfTheFrameworkKinds) {
    struct Case {
        const char* what;
        MenuNodeKind kind;
        bool enabled;
    };
    // One enabled item next to a separator is enough for this rule, while the disabled base entry
    // next to a separator is not, so a separator never satisfies the rule on its own.
    MenuNodeKind anyEnabled = orva::subMenu("&More", {orva::spacerMenu(), orva::menuItem("&A", "NoOperation")});
    anyEnabled.enable = orva::EnableRule::WhenMenuHasEnabledSubMenus;
    MenuNodeKind onlyDisabled = orva::subMenu("&Less", {orva::spacerMenu(), orva::baseMenuObject()});
    onlyDisabled.enable = orva::EnableRule::WhenMenuHasEnabledSubMenus;
    const Case cases[] = {
        {"base", orva::baseMenuObject(), false},
        {"separator", orva::spacerMenu(), true},
        {"submenu", orva::subMenu("&S", {}), false},
        {"menu-bar menu", orva::topLevelMenu("&T", {}), false},
        {"item", orva::menuItem("&I", "NoOperation"), true},
        {"submenu with an enabled item", anyEnabled, true},
        {"submenu with separators and disabled entries only", onlyDisabled, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuNode(c.kind).checkEnable(), c.enabled) << c.what;
}

TEST(OrvaMenu, EnabledAndCheckableLists) {
    MenuNode file(fileMenu());
    auto enabled = file.getMenuEnabledList();
    // Entries come in tree order: File=0, Download=1, Erase=2, separator=3, Exit=4.
    ASSERT_EQ(enabled.size(), 5u);  // the menu, three items and the separator
    EXPECT_EQ(enabled[0].first, orva::MenuPath{"File"});
    // The second member is a callable, so the state is evaluated when it is called, not when the
    // list is built.
    EXPECT_FALSE(enabled[0].second());
    EXPECT_TRUE(enabled[3].second());  // the separator
    EXPECT_TRUE(file.getMenuCheckableList().empty());

    MenuNodeKind withCheck = fileMenu();
    // Index 1 is "&Erase Data..."; its path again drops the ampersand, the tuple's second member
    // reports that it is checkable, and its third member is false.
    withCheck.subMenuList[1].checkable = true;
    auto checkable = MenuNode(withCheck).getMenuCheckableList();
    ASSERT_EQ(checkable.size(), 1u);
    EXPECT_EQ(std::get<0>(checkable[0]), (orva::MenuPath{"File", "Erase Data..."}));
    EXPECT_TRUE(std::get<1>(checkable[0]));
    EXPECT_FALSE(std::get<2>(checkable[0]));
}

TEST(OrvaMenu, HandlerNamesResolveThroughTheTreeOrAreLoggedAndDoNothing) {
    Frame frame;
    orva::LogCapture log;
    MenuNodeKind help = orva::topLevelMenu(
        "&Help", {orva::menuItem("&Missing", "maingui.nothingHere"), orva::menuItem("&Up", "parent.maingui.OnQuit"),
                  orva::menuItem("&Own", "NoOperation"), orva::subMenu("&Sub", {orva::menuItem("&X", "NoOperation")})});
    MenuNode menu(help, nullptr, nullptr, &frame.handlers);
    // The unregistered name is logged once, when the node is built, while "parent.maingui.OnQuit"
    // resolves from one level below the menu-bar menu.
    EXPECT_EQ(log.count("Menu Error: &Missing can't find maingui.nothingHere"), 1);

    wxCommandEvent event;
    // Missing does nothing, Up calls OnQuit, Own logs its message, and the submenu falls back to
    // OnHelp; the item inside Sub is never called, so the log count stays at 1.
    for (const auto& child : menu.subMenus()) child->callback()(event);
    menu.callback()(event);  // a menu-bar menu's own handler does nothing
    // The submenu's default handler is the frame's help.
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"OnQuit", "OnHelp"}));
    EXPECT_EQ(log.count("No Operation Defined For Menu Item!"), 1);

    // Without a frame, names that start from it cannot resolve.
    log.clear();
    MenuNode orphan(fileMenu());
    // With no handler table, all three item names fail; the menu title and the separator add no
    // errors.
    EXPECT_EQ(log.count("Menu Error:"), 3);
}

TEST(OrvaMenu, SubmenusEndThemselves) {
    // A plain item follows the submenu, so each case shows whether the "end" row comes before
    // "&After".
    auto tree = [](MenuNodeKind sub) {
        return MenuNode(orva::topLevelMenu("&Tools", {std::move(sub), orva::menuItem("&After", "NoOperation")}));
    };
    struct Case {
        const char* what;
        MenuNodeKind sub;
        std::vector<std::vector<std::string>> rows;
    };
    MenuNodeKind lastEnds = orva::subMenu("&Sub", {orva::menuItem("&A", "NoOperation")});
    // With the mark, "end" becomes a third cell of the last item's row instead of a separate row.
    lastEnds.subMenuList[0].endSubMenu = true;
    const Case cases[] = {
        {"last child ends it", lastEnds, {{"&Tools"}, {"&Sub", "", "cascade"}, {"&A", "", "end"}, {"&After", ""}}},
        {"last child is a separator",
         orva::subMenu("&Sub", {orva::menuItem("&A", "NoOperation"), orva::spacerMenu()}),
         {{"&Tools"}, {"&Sub", "", "cascade"}, {"&A", ""}, {}, {"end"}, {"&After", ""}}},
        {"last child lacks the end mark",
         orva::subMenu("&Sub", {orva::menuItem("&A", "NoOperation")}),
         {{"&Tools"}, {"&Sub", "", "cascade"}, {"&A", ""}, {"end"}, {"&After", ""}}},
    };
    for (const Case& c : cases) {
        const orva::MenuData rows = tree(c.sub).getMenuDataStructure();
        EXPECT_EQ(cellsOf(rows), c.rows) << c.what;
        // Only a standalone {"end"} row sets closesSubmenu; the "&A" row that carries an "end"
        // cell does not.
        for (const auto& row : rows) EXPECT_EQ(row.closesSubmenu, row.cells == std::vector<std::string>{"end"});
    }
}

}  // namespace
