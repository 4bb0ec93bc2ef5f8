#include "ChoiceOpening.h"

#include <memory>

#include <wx/choice.h>

#ifdef __WXGTK__
#include <glib-object.h>
#endif

namespace orva {

#ifdef __WXGTK__
namespace {

struct Watch {
    std::function<void()> callback;
    bool reopening = false;
};

// The list has popped up with the old entries: close it, let the callback fill
// the control afresh, and open the list again over the new entries (GTK builds
// the pop-up from the entries it had when it opened).
void popupShownChanged(GObject* object, GParamSpec* /*pspec*/, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    gboolean shown = FALSE;
    g_object_get(object, "popup-shown", &shown, nullptr);
    if (!shown) return;
    if (watch->reopening) {  // this is the list opened again below
        watch->reopening = false;
        return;
    }
    watch->reopening = true;
    g_signal_emit_by_name(object, "popdown", &shown);
    watch->callback();
    g_signal_emit_by_name(object, "popup");
}

void deleteWatch(gpointer data, GClosure* /*closure*/) { delete static_cast<Watch*>(data); }

}  // namespace

void onChoiceOpening(wxChoice* choice, std::function<void()> callback) {
    auto* watch = new Watch{std::move(callback)};
    g_signal_connect_data(choice->GetHandle(), "notify::popup-shown", G_CALLBACK(popupShownChanged), watch, deleteWatch,
                          GConnectFlags(0));
}

#else

void onChoiceOpening(wxChoice* choice, std::function<void()> callback) {
    choice->Bind(wxEVT_LEFT_DOWN, [callback](wxMouseEvent& event) {
        callback();
        event.Skip();  // let the list open
    });
}

#endif

}  // namespace orva
