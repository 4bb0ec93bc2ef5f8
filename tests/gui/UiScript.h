// Real user input for a modal window under Xvfb: a script of steps run from a
// timer inside the modal loop, and the input a user gives: pointer clicks,
// keys, a choice entry picked from its list, a notebook tab, and the close
// box (the request a window manager sends when it is clicked).
#pragma once

#include "WxTestEnv.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib-object.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace tq60test {

// Runs its steps one after another from a timer, so they run inside modal
// loops too; a step returns false to be tried again at the next tick.
class UiScript {
public:
    using Step = std::function<bool()>;
    explicit UiScript(std::vector<Step> steps, double limitSeconds = 30)
        : steps_(std::move(steps)),
          deadline_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(limitSeconds))) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
        timer_.Start(30);
    }
    ~UiScript() { timer_.Stop(); }
    bool finished() const { return next_ == steps_.size(); }

private:
    void tick() {
        if (finished() || running_) return;
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && loop->IsYielding()) return;
        running_ = true;
        if (std::chrono::steady_clock::now() > deadline_) {
            ADD_FAILURE() << "script stopped at step " << next_;
            next_ = steps_.size();
            for (wxWindow* w : wxTopLevelWindows) {
                auto* d = dynamic_cast<wxDialog*>(w);
                if (d && d->IsModal()) d->EndModal(wxID_CANCEL);
            }
        } else if (steps_[next_]()) {
            ++next_;
        }
        running_ = false;
    }

    std::vector<Step> steps_;
    std::chrono::steady_clock::time_point deadline_;
    size_t next_ = 0;
    bool running_ = false;
    wxTimer timer_;
};

// The modal dialog with this title, once it is on the screen.
inline wxDialog* modalDialog(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d->IsModal() && d->GetTitle() == title && d->IsShownOnScreen()) return d;
    }
    return nullptr;
}

// Steps that wait `seconds` (for a repaint, say).
inline UiScript::Step pause(double seconds) {
    auto start = std::make_shared<std::chrono::steady_clock::time_point>();
    auto started = std::make_shared<bool>(false);
    return [=] {
        if (!*started) {
            *start = std::chrono::steady_clock::now();
            *started = true;
        }
        return std::chrono::steady_clock::now() - *start >= std::chrono::duration<double>(seconds);
    };
}

// A click at a point of the screen: the pointer moves there in one step and
// presses in the next, so the motion has arrived.
inline void addClickAt(std::vector<UiScript::Step>& steps, std::function<std::optional<wxPoint>()> where) {
    steps.push_back([where] {
        auto p = where();
        if (!p) return false;
        wxUIActionSimulator().MouseMove(*p);
        return true;
    });
    steps.push_back([] {
        wxUIActionSimulator().MouseClick();
        return true;
    });
}

inline void addClick(std::vector<UiScript::Step>& steps, std::function<wxWindow*()> target) {
    addClickAt(steps, [target]() -> std::optional<wxPoint> {
        wxWindow* w = target();
        if (!w || !w->IsShownOnScreen() || !w->IsEnabled()) return std::nullopt;
        const wxRect r = w->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    });
}

inline void addKey(std::vector<UiScript::Step>& steps, int key, int modifiers = wxMOD_NONE) {
    steps.push_back([key, modifiers] {
        wxUIActionSimulator().Char(key, modifiers);
        return true;
    });
}

// Clicks the tab of page `index`: the middle of the tab strip's points that
// hit that tab.
inline void addTabClick(std::vector<UiScript::Step>& steps, std::function<wxNotebook*()> notebook, size_t index) {
    addClickAt(steps, [notebook, index]() -> std::optional<wxPoint> {
        wxNotebook* nb = notebook();
        if (!nb || !nb->IsShownOnScreen()) return std::nullopt;
        for (int y = 2; y < 60; y += 2) {
            int first = -1, last = -1;
            for (int x = 0; x < nb->GetSize().x; ++x) {
                if (nb->HitTest(wxPoint(x, y)) == static_cast<int>(index)) {
                    if (first < 0) first = x;
                    last = x;
                }
            }
            if (first >= 0) return nb->ClientToScreen(wxPoint((first + last) / 2, y + 8));
        }
        return std::nullopt;
    });
    steps.push_back([notebook, index] { return notebook()->GetSelection() == static_cast<int>(index); });
}

inline bool choiceListOpen(wxChoice* choice) {
    gboolean open = FALSE;
    g_object_get(G_OBJECT(choice->GetHandle()), "popup-shown", &open, nullptr);
    return open;
}

// Picks an entry of a choice as a user does: a click opens its list, the
// arrow keys walk from the selected entry to the wanted one, Return takes it.
inline void addChoicePick(std::vector<UiScript::Step>& steps, std::function<wxChoice*()> choice,
                          const wxString& entry) {
    addClick(steps, [choice] { return choice(); });
    auto from = std::make_shared<int>(0);
    steps.push_back([choice, from] {
        if (!choiceListOpen(choice())) return false;
        *from = choice()->GetSelection();
        return true;
    });
    steps.push_back(pause(0.2));
    steps.push_back([choice, from, entry] {
        const int to = choice()->FindString(entry, true);
        EXPECT_NE(to, wxNOT_FOUND) << entry;
        wxUIActionSimulator ui;
        for (int i = *from; i < to; ++i) ui.Char(WXK_DOWN);
        for (int i = *from; i > to; --i) ui.Char(WXK_UP);
        ui.Char(WXK_RETURN);
        return true;
    });
    steps.push_back([choice, entry] { return !choiceListOpen(choice()) && choice()->GetStringSelection() == entry; });
}

// What a window manager sends when the user clicks the close box of the
// top-level window with this title; false when there is no such window.
// (UiScript.cpp: add it to the test's sources.)
bool sendCloseBox(const std::string& title);

// What a window manager does when the user clicks into the top-level window
// with this title: it comes to the front and gets the keyboard focus. False
// when there is no such window.
bool focusWindow(const std::string& title);

// The top-level windows on the screen, bottom to top, with the title of the
// window each is transient for (what a window manager keeps it above; "" for
// none).
struct ShownWindow {
    std::string title;
    std::string transientFor;
};
std::vector<ShownWindow> shownWindows();

}  // namespace tq60test
