// Real input into the toolkit's own (GTK) file chooser under Xvfb: where its
// widgets are on the screen, a file type picked from its list by a click and
// the arrow keys, a path typed, and its accept button clicked.
#pragma once

#include "UiScript.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/uiaction.h>

namespace tq60test {

// The file chooser on the screen with this caption (the toolkit's file
// dialog is GTK's own window, not among wx's top-level windows).
inline GtkFileChooser* fileChooser(const std::string& title) {
    GtkFileChooser* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !found; w = w->next) {
        GtkWidget* widget = GTK_WIDGET(w->data);
        const char* t = gtk_window_get_title(GTK_WINDOW(widget));
        if (GTK_IS_FILE_CHOOSER(widget) && gtk_widget_get_mapped(widget) && t && title == t)
            found = GTK_FILE_CHOOSER(widget);
    }
    g_list_free(windows);
    return found;
}

// The middle of a GTK widget on the screen.
inline std::optional<wxPoint> widgetCentre(GtkWidget* widget) {
    if (!widget || !gtk_widget_is_visible(widget) || !gtk_widget_get_mapped(widget)) return std::nullopt;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return std::nullopt;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return wxPoint(ox + x + gtk_widget_get_allocated_width(widget) / 2,
                   oy + y + gtk_widget_get_allocated_height(widget) / 2);
}

namespace detail {
inline void collectCombos(GtkWidget* widget, std::vector<GtkComboBox*>& out) {
    if (GTK_IS_COMBO_BOX(widget) && gtk_widget_get_mapped(widget)) out.push_back(GTK_COMBO_BOX(widget));
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) collectCombos(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}
}  // namespace detail

// The chooser's list of file types: the shown combo box with one entry a type.
inline GtkComboBox* fileTypeCombo(GtkFileChooser* d) {
    std::vector<GtkComboBox*> combos;
    detail::collectCombos(GTK_WIDGET(d), combos);
    GSList* filters = gtk_file_chooser_list_filters(d);
    const int types = static_cast<int>(g_slist_length(filters));
    g_slist_free(filters);
    for (GtkComboBox* c : combos) {
        GtkTreeModel* model = gtk_combo_box_get_model(c);
        if (model && gtk_tree_model_iter_n_children(model, nullptr) == types) return c;
    }
    return nullptr;
}

inline int chosenFileType(GtkFileChooser* d) {
    GSList* filters = gtk_file_chooser_list_filters(d);
    const int index = g_slist_index(filters, gtk_file_chooser_get_filter(d));
    g_slist_free(filters);
    return index;
}

inline std::string chooserName(GtkFileChooser* d) {
    gchar* name = gtk_file_chooser_get_current_name(d);
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

// Copies what the chooser `title` shows into a PNG file.
inline bool saveChooserShot(const std::string& title, const std::string& file) {
    GtkFileChooser* d = fileChooser(title);
    if (!d) return false;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(d));
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
    if (!shot) return false;
    const bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved;
}

// Steps: waits for the chooser `title`, opens its list of types with a
// click and walks to type `index` with the arrow keys and Return.
inline void addFileTypePick(std::vector<UiScript::Step>& steps, const std::string& title, int index) {
    steps.push_back([title] { return fileChooser(title) != nullptr; });
    steps.push_back(pause(0.5));
    auto from = std::make_shared<int>(0);
    addClickAt(steps, [title, from]() -> std::optional<wxPoint> {
        GtkFileChooser* d = fileChooser(title);
        if (!d) return std::nullopt;
        *from = chosenFileType(d);
        return widgetCentre(GTK_WIDGET(fileTypeCombo(d)));
    });
    steps.push_back([title] {
        gboolean open = FALSE;
        g_object_get(G_OBJECT(fileTypeCombo(fileChooser(title))), "popup-shown", &open, nullptr);
        return open == TRUE;
    });
    steps.push_back(pause(0.3));
    steps.push_back([from, index] {
        wxUIActionSimulator ui;
        for (int i = *from; i < index; ++i) ui.Char(WXK_DOWN);
        for (int i = *from; i > index; --i) ui.Char(WXK_UP);
        ui.Char(WXK_RETURN);
        return true;
    });
    steps.push_back([title, index] { return chosenFileType(fileChooser(title)) == index; });
}

// Steps: a click on the chooser's accept button (Save, Open).
inline void addChooserAccept(std::vector<UiScript::Step>& steps, const std::string& title) {
    addClickAt(steps, [title]() -> std::optional<wxPoint> {
        GtkFileChooser* d = fileChooser(title);
        if (!d) return std::nullopt;
        return widgetCentre(gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT));
    });
    steps.push_back([title] { return fileChooser(title) == nullptr; });
}

}  // namespace tq60test
