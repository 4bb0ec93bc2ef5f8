// A download into an Excel workbook (.xlsx) through the real file chooser
// under Xvfb: the chooser offers the fourth type, picked with real clicks and
// keys, and the workbook written from the simulated TQ-60 is read back with
// openpyxl.
#include "MainWindowFixture.h"

#include "Download.h"
#include "DownloadFile.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "UiScript.h"

#include <filesystem>

#include <gtk/gtk.h>
#include <wx/timer.h>

namespace fs = std::filesystem;

namespace {

using tq60test::settle;
using tq60test::yieldUntil;

std::optional<wxPoint> screenCentre(GtkWidget* widget) {
    if (!widget || !gtk_widget_get_mapped(widget)) return std::nullopt;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return wxPoint(x + a.x + a.width / 2, y + a.y + a.height / 2);
}

// The first mapped combo box inside `widget` (the chooser's file type list).
GtkWidget* findCombo(GtkWidget* widget) {
    if (GTK_IS_COMBO_BOX(widget) && gtk_widget_get_mapped(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findCombo(static_cast<GtkWidget*>(c->data));
    g_list_free(children);
    return found;
}

// A file type's name as the chooser shows it, without the blanks around it.
std::string filterName(GtkFileFilter* filter) {
    std::string name = filter ? gtk_file_filter_get_name(filter) : "";
    name.erase(0, name.find_first_not_of(' '));
    return name;
}

std::vector<std::string> filterNames(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f; f = f->next) names.push_back(filterName(GTK_FILE_FILTER(f->data)));
    g_slist_free(filters);
    return names;
}

// The file chooser on the screen: the toolkit's native dialog, which is not
// one of its own top-level windows.
GtkWidget* fileChooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next) {
        auto* widget = static_cast<GtkWidget*>(w->data);
        if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) found = widget;
    }
    g_list_free(windows);
    return found;
}

// What a GTK window shows, saved as PNG.
bool saveGtkShot(GtkWidget* widget, const char* file) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
    if (!pixbuf) return false;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, file, "png", &error, nullptr);
    if (error) g_error_free(error);
    g_object_unref(pixbuf);
    return saved;
}

class XlsxDownload : public tq60test::MainWindowTest {
protected:
    void TearDown() override {
        MainWindowTest::TearDown();
        fs::remove_all(dir_);
    }
    fs::path dir_ = fs::temp_directory_path() / ("tq60_xlsxdl_" + std::to_string(::getpid()));
};

}  // namespace

TEST_F(XlsxDownload, FourthTypeOfTheRealChooserWritesAWorkbook) {
    fs::create_directories(dir_);
    orva::setFileChooserHook({});  // the real chooser
    tq60::rememberDownloadFolder("TQ-60 Utility", (dir_ / "earlier.xls").string());
    const std::vector<std::string> records = tq60sim::generateSets(12);
    sim->setRecords(records);
    answers["Erase"] = wxID_NO;

    std::vector<std::string> offered;
    std::string chosenFilter;
    bool shot = false;
    wxUIActionSimulator ui;
    tq60test::UiScript script({
                                  [&] { return fileChooser() != nullptr; },
                                  tq60test::pause(0.5),
                                  [&] {
                                      // The type list, opened with a click; the fourth type with the arrow keys.
                                      auto* chooser = GTK_FILE_CHOOSER(fileChooser());
                                      offered = filterNames(chooser);
                                      auto at = screenCentre(findCombo(GTK_WIDGET(chooser)));
                                      if (!at) return false;
                                      ui.MouseMove(at->x, at->y);
                                      wxYield();
                                      ui.MouseClick();
                                      return true;
                                  },
                                  tq60test::pause(0.5),
                                  [&] {
                                      for (int i = 0; i < 3; ++i) ui.Char(WXK_DOWN);
                                      ui.Char(WXK_RETURN);
                                      return true;
                                  },
                                  tq60test::pause(0.5),
                                  [&] {
                                      GtkWidget* d = fileChooser();
                                      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Save file as");
                                      GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(d));
                                      chosenFilter = filterName(filter);
                                      shot = saveGtkShot(d, "xlsx_chooser.png");
                                      ui.Char('n', wxMOD_ALT);  // back to the name, as the type list keeps the focus
                                      ui.Char(WXK_RETURN);      // Save, with the proposed name
                                      return true;
                                  },
                                  [&] { return fileChooser() == nullptr; },
                              },
                              20);
    // A script that stopped leaves no chooser open.
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (GtkWidget* d = script.finished() ? fileChooser() : nullptr)
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    });
    closer.Start(500);
    clickButton(win->downloadbtn);
    ASSERT_TRUE(yieldUntil([&] { return script.finished(); }, 30));
    ASSERT_TRUE(yieldUntil([&] { return idle(); }, 30));
    EXPECT_TRUE(shot);

    EXPECT_EQ(offered, (std::vector<std::string>{"Excel (*.xls)", "Tab Delimited Text (*.txt)",
                                                 "CSV (Comma Delimited) (*.csv)", "Excel Workbook (*.xlsx)"}));
    EXPECT_EQ(chosenFilter, "Excel Workbook (*.xlsx)");
    ASSERT_EQ(titles(), std::vector<std::string>{"Erase"});

    // The proposed name took the workbook's ending.
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(dir_)) written.push_back(e.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].extension(), ".xlsx");
    auto run =
        testsupport::runProgram(testpaths::kPython, {testpaths::kXlsxCheckScript, written[0].string(), "--rows"}, dir_);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("All Data.rows=" + std::to_string(records.size() + 1) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sheets=Summary Data,All Data\n"), std::string::npos) << run.out;
}
