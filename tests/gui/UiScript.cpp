/*
 * Drives top-level X windows by title through an Xlib connection of its own. topWindows lists the
 * root's direct children with their UTF-8 _NET_WM_NAME, and each public function opens the
 * display, finds its window in that list, acts, flushes and closes the connection again. A window
 * without such a name is never found or listed.
 */
#include "UiScript.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tq60test {
namespace {

// The top-level X windows with their titles, bottom to top (direct children
// of the root: Xvfb runs no window manager).
std::vector<std::pair<Window, std::string>> topWindows(Display* display) {
    std::vector<std::pair<Window, std::string>> out;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    // XQueryTree overwrites root with the tree's root; on failure the list is empty. The children
    // come in stacking order, bottom first.
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return out;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* name = nullptr;
        // Only a UTF8_STRING property is read, up to 1024 32-bit units; a child that yields no
        // name data is left out.
        if (XGetWindowProperty(display, children[i], netName, 0, 1024, False, utf8, &type, &format, &n, &after,
                               &name) == Success &&
            name) {
            out.push_back({children[i], reinterpret_cast<char*>(name)});
            XFree(name);
        }
    }
    if (children) XFree(children);
    return out;
}

Window findXWindow(Display* display, const std::string& title) {
    // The first match wins, so of two windows with one title the lower one is found; 0 means none.
    for (const auto& [w, t] : topWindows(display))
        if (t == title) return w;
    return 0;
}

}  // namespace

bool sendCloseBox(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window w = findXWindow(display, title);
    if (w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        // With format 32 the payload is read as longs: the protocol atom first, then the
        // timestamp.
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        // An empty event mask without propagation delivers the event to the client that created
        // the window.
        XSendEvent(display, w, False, NoEventMask, &ev);
        XFlush(display);
    }
    XCloseDisplay(display);
    // True only says the window was found, not that its client closed it.
    return w != 0;
}

bool focusWindow(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window w = findXWindow(display, title);
    if (w) {
        XRaiseWindow(display, w);
        XSetInputFocus(display, w, RevertToParent, CurrentTime);
        XFlush(display);
    }
    XCloseDisplay(display);
    return w != 0;
}

}  // namespace tq60test

namespace tq60test {

std::vector<ShownWindow> shownWindows() {
    std::vector<ShownWindow> out;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return out;
    std::vector<std::pair<Window, std::string>> all = topWindows(display);
    for (const auto& [w, title] : all) {
        XWindowAttributes a;
        // Unmapped windows, and windows under an unmapped parent, are skipped.
        if (!XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable) continue;
        Window over = 0;
        ShownWindow shown{title, ""};
        if (XGetTransientForHint(display, w, &over)) {
            // The hinted window's title is looked up in the same list; transientFor stays "" when
            // that window has no name there.
            for (const auto& [w2, t2] : all)
                if (w2 == over) shown.transientFor = t2;
        }
        out.push_back(shown);
    }
    XCloseDisplay(display);
    return out;
}

}  // namespace tq60test
