/*
 * Asks for the CLIPBOARD selection as UTF8_STRING, to be placed in a property of a hidden 1×1
 * window, then polls until the SelectionNotify answer or the deadline. Between polls it serves
 * wx's event loop, so this program's own clipboard owner can answer. Text comes back only for
 * 8-bit UTF-8 data; a refusal, another type or a timeout gives nullopt.
 */
#include "XClipboard.h"

#include <chrono>
#include <climits>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <wx/app.h>
#include <wx/utils.h>

namespace tq60test {

std::optional<std::string> readClipboard(double seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "TQ60_TEST_CLIPBOARD", False);
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);

    std::optional<std::string> text;
    bool answered = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!answered && std::chrono::steady_clock::now() < end) {
        if (wxTheApp) wxTheApp->Yield(true);  // the owner may be us
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            // Any other event on this connection is dropped.
            if (ev.type != SelectionNotify || ev.xselection.selection != clipboard) continue;
            answered = true;
            // A None property means the owner refused the conversion or there was no owner: the
            // answer is in, with no text.
            if (ev.xselection.property == None) break;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // A length of LONG_MAX/4 reads the whole property, and delete=True removes it once
            // read.
            if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                data) {
                if (type == utf8 && format == 8) text = std::string(reinterpret_cast<char*>(data), count);
                XFree(data);
            }
        }
        // The sleep keeps the loop from spinning while no answer has come.
        if (!answered) wxMilliSleep(5);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return text;
}

}  // namespace tq60test
