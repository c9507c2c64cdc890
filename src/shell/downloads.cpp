#include "shell/downloads.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "shell/download_name.hpp"

namespace shell {

namespace {

std::filesystem::path downloads_dir() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path dir = xdg && *xdg ? std::filesystem::path(xdg) : std::filesystem::path(g_get_home_dir()) / "Downloads";
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir;
}

void save_to(WebKitDownload* download, const char* path) {
  char* uri = g_filename_to_uri(path, nullptr, nullptr);
  if (uri)
    webkit_download_set_destination(download, uri);
  else
    webkit_download_cancel(download);
  g_free(uri);
}

// The shown window of the page that started the download, or null (hidden to the tray, or closed).
GtkWindow* shown_window(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  return top && GTK_IS_WINDOW(top) && gtk_widget_get_mapped(top) ? GTK_WINDOW(top) : nullptr;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  char* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (file) {
    // The dialog has asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    save_to(download, file);
  } else {
    webkit_download_cancel(download);
  }
  g_free(file);
  g_object_unref(download);
  // Let go of the dialog once its answer has been delivered: the chooser may still be loading a folder.
  g_idle_add(+[](gpointer d) {
    g_object_unref(d);
    return G_SOURCE_REMOVE;
  }, dialog);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  auto name = safe_download_name(suggested ? suggested : "");
  auto dir = downloads_dir();
  GtkWindow* parent = shown_window(download);
  if (!parent) {
    webkit_download_set_allow_overwrite(download, FALSE);
    auto path = free_download_path(dir, name, [](const std::filesystem::path& p) {
      std::error_code ec;
      return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    });
    save_to(download, path.c_str());
    return TRUE;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  gtk_file_chooser_set_current_folder(fc, dir.c_str());
  gtk_file_chooser_set_current_name(fc, name.c_str());
  // The destination is given later, when the user answers; the download waits for it.
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), g_object_ref(download));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

// A save that went wrong after the user chose where says so over the window; a cancel is no failure.
void on_failed(WebKitDownload* download, GError* error, gpointer) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  GtkWindow* parent = shown_window(download);
  if (!parent) return;
  GtkWidget* message = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
                                              GTK_BUTTONS_CLOSE, "The file couldn't be saved.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message), "%s", error ? error->message : "");
  g_signal_connect(message, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(message);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
                     g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
                   }),
                   nullptr);
}

}  // namespace shell
