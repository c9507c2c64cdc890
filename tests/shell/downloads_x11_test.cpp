// Downloads from the real webview: a save dialog over the shown window, nothing saved on Cancel, and
// the Downloads folder under a free name when the window is hidden.
#include <fstream>
#include <sstream>

#include "tests/shell/x11_harness.hpp"

using shell::Json;
using shell_test::page_eval;
using shell_test::pump_until;
namespace fs = std::filesystem;

namespace {

// Returns an empty string if the file can't be opened.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Downloads : public shell_test::ShellX11 {
 protected:
  fs::path downloads;

  void SetUp() override {
    build([](shell::Invocation&) { return false; });
    // This test's Downloads folder, as the desktop names it.
    downloads = dirs / "My downloads";
    fs::create_directories(dirs / "config");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // GLib reads it again. GLib caches these folders, and without the reload it could still answer
    // with an earlier one.
    std::ofstream(dirs / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
    g_reload_user_special_dirs_cache();
  }

  // Saves `text` as `name` from the page the way the web UI does, and lets go of the object URL at once.
  static void download(shell::Window& w, const std::string& name, const std::string& text) {
    // Dumping the name and text as JSON makes them valid JavaScript literals, so quotes, line
    // breaks and Japanese text reach the page unchanged.
    auto r = page_eval(w, "(() => { const url = URL.createObjectURL(new Blob([" + Json(text).dump() +
                              "], { type: 'text/markdown' })); const a = document.createElement('a'); a.href = url; a.download = " +
                              Json(name).dump() + "; document.body.append(a); a.click(); a.remove(); URL.revokeObjectURL(url); })()");
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_EQ(r["ok"], true) << r.dump();
  }

  // Looks through the toplevel windows of this process and returns null while no file dialog is
  // visible. The list is freed, but the widgets in it still belong to GTK.
  static GtkFileChooser* dialog() {
    GtkFileChooser* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_FILE_CHOOSER(l->data);
    g_list_free(all);
    return found;
  }

  static void show(shell::Window& w) {
    w.show();
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.gtk_window())); }));
  }

  // Keeps the main loop running instead of sleeping, so the dialog and the webview can go on
  // working meanwhile.
  static void wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pump_until([&] { return std::chrono::steady_clock::now() > end; });
  }
};

TEST_F(Downloads, TheSaveDialogOffersTheNameInDownloadsAndSavesWhereTheUserSays) {
  run([&](shell::Window& w) {
    show(w);
    const std::string text = "# 面接\n\n**Interviewer** (00:01): Hello\n";
    download(w, "面接_Notes.md", text);
    ASSERT_TRUE(pump_until([&] { return dialog() != nullptr; })) << "no save dialog";
    GtkFileChooser* chooser = dialog();
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), w.gtk_window());
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "面接_Notes.md");
    g_free(name);
    // The dialog reports its folder once it has loaded it.
    std::string folder;
    // The folder is null until it is loaded, and a std::string can't be made from a null pointer.
    pump_until([&] {
      char* f = gtk_file_chooser_get_current_folder(chooser);
      folder = f ? f : "";
      g_free(f);
      return !folder.empty();
    });
    EXPECT_EQ(fs::path(folder), downloads);
    // The user takes their time; the page let go of its object URL long ago.
    wait(1500);
    auto chosen = dirs / "chosen" / "mine.md";
    fs::create_directories(chosen.parent_path());
    gtk_file_chooser_set_current_folder(chooser, chosen.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, "mine.md");
    // The chooser changes folder asynchronously, so it gets time to settle before the answer.
    wait(300);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    // The file can exist before all its bytes are written, so the wait is for the content as well.
    ASSERT_TRUE(pump_until([&] { return fs::exists(chosen) && read(chosen) == text; })) << "nothing saved at " << chosen;
    // The name first offered must not be saved too.
    EXPECT_FALSE(fs::exists(downloads / "面接_Notes.md"));
  });
}

TEST_F(Downloads, ASaveThatFailsSaysSo) {
  run([&](shell::Window& w) {
    show(w);
    download(w, "notes.md", "x");
    ASSERT_TRUE(pump_until([&] { return dialog() != nullptr; }));
    // A folder where nobody, not even root, can create a file.
    GtkFileChooser* chooser = dialog();
    gtk_file_chooser_set_current_folder(chooser, "/proc");
    wait(300);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    GtkWidget* message = nullptr;
    // The error appears in a window of its own, found among the toplevels like the save dialog.
    ASSERT_TRUE(pump_until([&] {
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) message = GTK_WIDGET(l->data);
      g_list_free(all);
      return message != nullptr;
    })) << "no message about the failed save";
    char* text = nullptr;
    // g_object_get hands out a copy of the string, which has to be freed here.
    g_object_get(message, "text", &text, nullptr);
    EXPECT_STREQ(text, "The file couldn't be saved.");
    g_free(text);
    // Nobody answers the message in a test, so it is closed here and doesn't outlive it.
    gtk_widget_destroy(message);
  });
}

TEST_F(Downloads, CancelSavesNothing) {
  run([&](shell::Window& w) {
    show(w);
    download(w, "notes.md", "x");
    ASSERT_TRUE(pump_until([&] { return dialog() != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(dialog()), GTK_RESPONSE_CANCEL);
    // That nothing is saved can't be waited for as an event, so a late save gets a second to show
    // up.
    wait(1000);
    EXPECT_EQ(dialog(), nullptr);
    // SetUp names the Downloads folder without creating it, so a missing folder is as good as an
    // empty one.
    EXPECT_TRUE(!fs::exists(downloads) || fs::is_empty(downloads));
  });
}

TEST_F(Downloads, WithTheWindowHiddenTheyLandInDownloadsNeverOverAFile) {
  run([&](shell::Window& w) {
    w.hide();
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(w.gtk_window())); }));
    download(w, "notes.md", "first");
    // The first file must be complete before the second download starts, so that its name is taken
    // by then.
    ASSERT_TRUE(pump_until([&] { return fs::exists(downloads / "notes.md") && read(downloads / "notes.md") == "first"; }));
    // The folder part is dropped, which leaves notes.md. That name is in use, so the file becomes
    // "notes (1).md" and the first keeps its content.
    download(w, "../notes.md", "second");
    ASSERT_TRUE(pump_until([&] { return fs::exists(downloads / "notes (1).md") && read(downloads / "notes (1).md") == "second"; }));
    EXPECT_EQ(read(downloads / "notes.md"), "first");
    EXPECT_EQ(dialog(), nullptr);
  });
}

}  // namespace
