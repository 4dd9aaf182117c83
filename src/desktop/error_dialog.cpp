#include "desktop/error_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "json/json.h"

namespace qelvo::desktop {
namespace {

constexpr const char* kCloseLabel = "إغلاق";

// The test mode's instructions and what they act on.
struct Script {
  const ErrorDialog* texts = nullptr;
  std::string file;
  guint key = 0;  // none: the dialog waits for its user
  GtkWidget* dialog = nullptr;
  bool played = false;
};

guint scripted_key(const std::string& file) {
  std::ifstream in(file);
  std::string word((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!word.empty() && (word.back() == '\n' || word.back() == '\r' || word.back() == ' ')) {
    word.pop_back();
  }
  if (word == "Return") return GDK_KEY_Return;
  if (word == "Escape") return GDK_KEY_Escape;
  return 0;
}

void write_picture(GtkWidget* widget, const std::string& path) {
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gtk_widget_get_allocated_width(widget),
                                 gtk_widget_get_allocated_height(widget)),
      &cairo_surface_destroy);
  {
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                                &cairo_destroy);
    gtk_widget_draw(widget, cr.get());
  }
  cairo_surface_write_to_png(surface.get(), path.c_str());
}

void log_texts(const ErrorDialog& texts, const std::string& path) {
  const json::Value line = json::Value::object({{"title", json::Value::string(texts.title)},
                                                {"heading", json::Value::string(texts.heading)},
                                                {"details", json::Value::string(texts.details)}});
  std::ofstream(path, std::ios::app) << json::write(line) << "\n";
}

// A press and release of `key` on the dialog's window, handled as the keyboard's own: through
// GTK's key bindings and the dialog's default button.
void press_key(GtkWidget* dialog, guint key) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  GdkDisplay* display = gdk_window_get_display(window);
  g_autofree GdkKeymapKey* entries = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), key, &entries, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    g_autoptr(GdkEvent) event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = key;
    if (count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(entries[0].keycode);
      event->key.group = static_cast<guint8>(entries[0].group);
    }
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
  }
}

gboolean play_script(gpointer data) {
  auto* script = static_cast<Script*>(data);
  log_texts(*script->texts, script->file + ".log");
  write_picture(script->dialog, script->file + ".png");
  if (script->key != 0) press_key(script->dialog, script->key);
  return G_SOURCE_REMOVE;
}

gboolean on_first_draw(GtkWidget*, cairo_t*, gpointer data) {
  auto* script = static_cast<Script*>(data);
  if (!script->played) {
    script->played = true;
    // Once this frame is done: the picture is taken, and the key pressed, outside the drawing.
    g_idle_add_full(G_PRIORITY_LOW, &play_script, script, nullptr);
  }
  return FALSE;
}

}  // namespace

void show_error_dialog(const ErrorDialog& texts, const std::string& script_file) {
  // A failure before the shell opened the display opens it here; without one, nothing is shown.
  if (gdk_display_get_default() == nullptr && !gtk_init_check(nullptr, nullptr)) return;
  // The program's own texts are Arabic.
  gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_NONE, "%s", texts.heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", texts.details.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), texts.title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // Return closes it through the default button; Escape through the dialog's own close.
  gtk_dialog_add_button(GTK_DIALOG(dialog), kCloseLabel, GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);

  Script script{&texts, script_file, 0, dialog};
  if (!script_file.empty()) {
    script.key = scripted_key(script_file);
    g_signal_connect_after(dialog, "draw", G_CALLBACK(&on_first_draw), &script);
  }
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // An idle still queued must not outlive `script`.
  g_idle_remove_by_data(&script);
}

}  // namespace qelvo::desktop
