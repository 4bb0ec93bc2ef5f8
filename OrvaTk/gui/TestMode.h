// Test mode of a parent window: message boxes and questions over a window whose
// `testing` is true are recorded instead of shown. Boxes without a parent are
// recorded by the application's top window when it is in test mode.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxWindow;

namespace orva {

struct RecordedBox {
    std::string kind;  // "message" (showmessage and its forms), "text", "password"
    std::string title;
    std::string message;
    long style = 0;                              // the wx button and icon flags of a message box
    wxWindow* parent = nullptr;                  // the window it was asked over; null: none
    std::string actionLabel = {};                // the box's extra button (showmessageWithAction), or ""
    std::vector<std::string> actionLabels = {};  // all of its extra buttons, in order
};

class TestMode {
public:
    virtual ~TestMode() = default;

    bool testing = false;
    // Every box and question asked over this window while testing, in order.
    std::vector<RecordedBox> recordedBoxes;
    // Optional scripted answers while testing: the button identifier of a
    // message box (wxID_YES, ...) and the text of a text question. Absent, or
    // an empty answer, means the box was closed without an answer.
    std::function<std::optional<int>(const RecordedBox&)> answerBox;
    std::function<std::optional<std::string>(const RecordedBox&)> answerText;
};

// The test mode of a window when it has one and it is on; otherwise null. For
// no window, the test mode of the application's top window.
TestMode* activeTestMode(wxWindow* window);

}  // namespace orva
