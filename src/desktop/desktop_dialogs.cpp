/*
 * Shows GTK native file choosers for open and save and hands each outcome to that dialog's
 * DialogReply. Each shown dialog gets an Open record in a list that owns it. The record's address
 * is the user data of the dialog's response handler. finish disconnects that handler, answers if
 * given an answer, destroys the dialog and frees the record. The destructor finishes every dialog
 * still open without an answer.
 */
#include "desktop/desktop_dialogs.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <list>
#include <optional>
#include <string>
#include <utility>

#include "desktop/gobject_ref.h"
#include "documents/scripted_dialogs.h"

namespace qelvo::desktop {

namespace {

class GtkDialogs final : public documents::NativeDialogs {
 public:
  // The shell is held by reference. owner_ names the window that is looked up afresh each time a
  // dialog is made.
  GtkDialogs(const DesktopShell& shell, std::string owner)
      : shell_(shell), owner_(std::move(owner)) {}
  GtkDialogs(const GtkDialogs&) = delete;
  GtkDialogs& operator=(const GtkDialogs&) = delete;

  // Each finish removes the front record, so the loop ends.
  ~GtkDialogs() override {
    while (!open_.empty()) finish(*open_.front(), std::nullopt);
  }

  void show_save(const documents::SaveDialogOptions& options,
                 documents::DialogReply reply) override {
    GtkFileChooserNative* dialog = new_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, options.filter);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The chooser itself asks before replacing an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
    show(dialog, std::move(reply));
  }

  void show_open(const documents::OpenDialogOptions& options,
                 documents::DialogReply reply) override {
    show(new_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, options.filter), std::move(reply));
  }

 private:
  // One shown dialog. owner lets the static handler reach finish, and handler is kept so that
  // finish can disconnect it.
  struct Open {
    GtkDialogs* owner;
    GObjectRef<GtkFileChooserNative> dialog;
    documents::DialogReply reply;
    gulong handler = 0;
  };

  // Null when the owner's view is gone or is not inside a top-level window; the dialog then has no
  // parent.
  GtkWindow* owner_window() const {
    WebKitWebView* view = shell_.web_view(owner_);
    if (view == nullptr) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  }

  GtkFileChooserNative* new_dialog(GtkFileChooserAction action,
                                   const documents::DialogFilter& filter) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, owner_window(), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      // Each extension becomes a glob; for example, json gives *.json.
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    return dialog;
  }

  void show(GtkFileChooserNative* dialog, documents::DialogReply reply) {
    // Heap-allocated so that its address stays fixed while the signal's user data points at it.
    open_.push_back(std::make_unique<Open>(
        Open{this, GObjectRef<GtkFileChooserNative>(dialog), std::move(reply)}));
    Open* open = open_.back().get();
    open->handler =
        g_signal_connect(dialog, "response", G_CALLBACK(&GtkDialogs::on_response), open);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  // Any response other than accept leaves answer default-constructed. finish still passes it on,
  // so a cancel is answered rather than reported gone.
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    Open& open = *static_cast<Open*>(data);
    documents::DialogAnswer answer;
    if (response == GTK_RESPONSE_ACCEPT) {
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      g_autofree gchar* path = gtk_file_chooser_get_filename(chooser);
      // The URI is asked for only when there is no local path.
      g_autofree gchar* uri = path ? nullptr : gtk_file_chooser_get_uri(chooser);
      if (path) {
        answer = documents::DialogAnswer::path(path);
      } else if (uri) {
        answer = documents::DialogAnswer::url(uri);
      }
    }
    open.owner->finish(open, std::move(answer));
  }

  // Answers (or, with nothing, lets the reply report the dialog gone) and lets go of the dialog.
  void finish(Open& open, std::optional<documents::DialogAnswer> answer) {
    // Disconnected first, so no later response can reach the freed record.
    g_signal_handler_disconnect(open.dialog.get(), open.handler);
    if (answer) open.reply.answer(std::move(*answer));
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open.dialog.get()));
    // This frees the record and its dialog reference, so open must not be used afterwards.
    open_.remove_if([&open](const std::unique_ptr<Open>& o) { return o.get() == &open; });
  }

  const DesktopShell& shell_;
  std::string owner_;
  std::list<std::unique_ptr<Open>> open_;
};

}  // namespace

std::unique_ptr<documents::NativeDialogs> make_native_dialogs(const DesktopShell& shell,
                                                              std::string owner) {
  // Scripted dialogs from the environment take precedence over GTK's.
  if (auto scripted = documents::scripted_dialogs_from_environment()) return scripted;
  return std::make_unique<GtkDialogs>(shell, std::move(owner));
}

}  // namespace qelvo::desktop
