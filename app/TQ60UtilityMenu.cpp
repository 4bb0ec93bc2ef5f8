/*
 * Builds the menu bar as a tree. topLevelMenu groups its children, menuItem pairs a label with the
 * key of its handler on the main window ("maingui." and the handler's name) and an optional
 * shortcut, and spacerMenu separates groups within a menu. In each label, the letter after & is
 * the item's access key.
 */
#include "TQ60UtilityMenu.h"

namespace tq60 {

orva::MenuNodeKind TQ60MainMenu() {
    using orva::menuItem;
    using orva::spacerMenu;
    using orva::topLevelMenu;
    // Download Data uses Ctrl+S rather than Ctrl+D. Erase Data has no shortcut, so it cannot be
    // started from the keyboard by accident.
    const auto _File = topLevelMenu("&File", {
                                                 menuItem("&Download Data...", "maingui.download", "Ctrl+S"),
                                                 menuItem("&Erase Data...", "maingui.OnEraseData"),
                                                 menuItem("&Open Record File...", "maingui.OnOpenRecordFile", "Ctrl+O"),
                                                 spacerMenu(),
                                                 menuItem("E&xit", "maingui.OnQuit", "Ctrl+Q"),
                                             });
    const auto _Edit = topLevelMenu("&Edit", {
                                                 menuItem("&Preferences...", "maingui.OnPreferencesMenu", "Ctrl+K"),
                                             });
    // Spacers put Set Date/Time in a group of its own, between finding the instrument and viewing
    // its information.
    const auto _Actions =
        topLevelMenu("&Actions", {
                                     menuItem("&Find the TQ-60...", "maingui.OnFindInstrument", "Ctrl+F"),
                                     spacerMenu(),
                                     menuItem("Set Date/&Time", "maingui.OnSetTime", "Ctrl+T"),
                                     spacerMenu(),
                                     menuItem("View &Information...", "maingui.OnViewInformation"),
                                 });
    // F1 opens help; the update checks and feedback sit between two spacers.
    const auto _Help =
        topLevelMenu("&Help", {
                                  menuItem("Help...", "maingui.OnHelp", "F1"),
                                  spacerMenu(),
                                  menuItem("Send Feedback to &Orvane...", "maingui.OnFeedback"),
                                  menuItem("Check for Software &Updates", "maingui.OnCheckSoftwareUpdates"),
                                  menuItem("Check for &Firmware Updates", "maingui.OnFirmwareUpdates"),
                                  spacerMenu(),
                                  menuItem("&About TQ-60 Utility", "maingui.OnAbout"),
                              });
    // The list's order is the bar's order, File, Edit, Actions, Help, under the root named
    // "BaseMenu".
    return topLevelMenu("BaseMenu", {_File, _Edit, _Actions, _Help});
}

}  // namespace tq60
