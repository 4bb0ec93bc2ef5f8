// The utility's menu tree: its rows in order, and every handler name resolving
// on the main window.
#include "TQ60UtilityMenu.h"
#include "orvaLogging.h"

#include <gtest/gtest.h>
#include <wx/event.h>

// The tree's rows, with additions of the utility's own: File, Open Record
// File... (the data viewer) and Actions, Find the TQ-60.
TEST(MenuTree, RowsInOrderWithTheirHandlers) {
    orva::NamedHandlers maingui;
    std::vector<std::string> called;
    const std::vector<std::string> handlers{"download",
                                            "OnEraseData",
                                            "OnOpenRecordFile",
                                            "OnQuit",
                                            "OnPreferencesMenu",
                                            "OnFindInstrument",
                                            "OnSetTime",
                                            "OnViewInformation",
                                            "OnHelp",
                                            "OnFeedback",
                                            "OnCheckSoftwareUpdates",
                                            "OnFirmwareUpdates",
                                            "OnAbout"};
    for (const auto& name : handlers) maingui.add(name, [&called, name](wxCommandEvent&) { called.push_back(name); });

    orva::LogCapture log;
    orva::MenuNode root(tq60::TQ60MainMenu(), nullptr, nullptr, &maingui);
    EXPECT_EQ(log.count("Menu Error"), 0);

    const orva::MenuData rows = root.getMenuDataStructure();
    const std::vector<std::vector<std::string>> expected{
        {"&File"},
        {"&Download Data...\tCtrl+S", ""},
        {"&Erase Data...", ""},
        {"&Open Record File...\tCtrl+O", ""},
        {},
        {"E&xit\tCtrl+Q", ""},
        {"&Edit"},
        {"&Preferences...\tCtrl+K", ""},
        {"&Actions"},
        {"&Find the TQ-60...\tCtrl+F", ""},
        {},
        {"Set Date/&Time\tCtrl+T", ""},
        {},
        {"View &Information...", ""},
        {"&Help"},
        {"Help...\tF1", ""},
        {},
        {"Send Feedback to &Orvane...", ""},
        {"Check for Software &Updates", ""},
        {"Check for &Firmware Updates", ""},
        {},
        {"&About TQ-60 Utility", ""},
    };
    ASSERT_EQ(rows.size(), expected.size());
    wxCommandEvent event;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].cells, expected[i]) << "row " << i;
        if (rows[i].cells.size() > 1) rows[i].handler(event);
    }
    EXPECT_EQ(called, handlers);  // each item reaches its own handler, in menu order
}
