#include "desktop/error_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "json/json.h"

namespace qelvo::desktop {
namespace {

constexpr const char* kCloseLabel = "إغلاق";
constexpr const char* kRetryLabel = "إعادة المحاولة";
constexpr gint kResponseDone = 1;
constexpr gint kResponseRetry = 2;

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

// The state of one wait_with_dialog, on its caller's stack. The worker thread touches only
// `outcome` and the idle it adds; everything else is the main thread's.
struct Waiting {
  const WaitDialog* texts = nullptr;
  const std::function<Attempt()>* attempt = nullptr;
  std::string script_file;
  guint key = 0;
  GtkWidget* dialog = nullptr;
  GtkWidget* retry = nullptr;
  std::thread worker;
  Attempt outcome = Attempt::kWait;
  bool given_up = false;
  bool closing = false;
  bool play_pending = false;  // the test mode's log and picture of the state just entered
  gint64 period_start = 0;    // g_get_monotonic_time() of the current period's first attempt
  guint rest = 0;             // the timeout before the next attempt, or 0
};

const ErrorDialog& shown_texts(const Waiting& w) {
  return w.given_up ? w.texts->given_up : w.texts->waiting;
}

gboolean play_state(gpointer data) {
  auto* w = static_cast<Waiting*>(data);
  log_texts(shown_texts(*w), w->script_file + ".log");
  write_picture(w->dialog, w->script_file + ".png");
  if (w->given_up && w->key != 0) press_key(w->dialog, w->key);
  return G_SOURCE_REMOVE;
}

gboolean on_waiting_drawn(GtkWidget*, cairo_t*, gpointer data) {
  auto* w = static_cast<Waiting*>(data);
  if (w->play_pending) {
    w->play_pending = false;
    g_idle_add_full(G_PRIORITY_LOW, &play_state, w, nullptr);
  }
  return FALSE;
}

void enter_state(Waiting* w, bool given_up) {
  w->given_up = given_up;
  const ErrorDialog& texts = shown_texts(*w);
  g_object_set(w->dialog, "text", texts.heading.c_str(), "secondary-text", texts.details.c_str(),
               nullptr);
  if (given_up) {
    gtk_widget_show(w->retry);
    gtk_dialog_set_default_response(GTK_DIALOG(w->dialog), kResponseRetry);
  } else {
    gtk_widget_hide(w->retry);
    gtk_dialog_set_default_response(GTK_DIALOG(w->dialog), GTK_RESPONSE_CLOSE);
  }
  if (!w->script_file.empty()) {
    w->play_pending = true;
    gtk_widget_queue_draw(w->dialog);
  }
}

gboolean on_attempt_ended(gpointer data);

void start_attempt(Waiting* w) {
  if (w->worker.joinable()) w->worker.join();
  w->worker = std::thread([w] {
    w->outcome = (*w->attempt)();
    g_idle_add(&on_attempt_ended, w);
  });
}

gboolean on_rest_over(gpointer data) {
  auto* w = static_cast<Waiting*>(data);
  w->rest = 0;
  start_attempt(w);
  return G_SOURCE_REMOVE;
}

gboolean on_attempt_ended(gpointer data) {
  auto* w = static_cast<Waiting*>(data);
  w->worker.join();
  if (w->closing) return G_SOURCE_REMOVE;
  if (w->outcome == Attempt::kDone) {
    gtk_dialog_response(GTK_DIALOG(w->dialog), kResponseDone);
  } else if (g_get_monotonic_time() - w->period_start >=
             static_cast<gint64>(w->texts->give_up_after_ms) * 1000) {
    enter_state(w, true);
  } else {
    w->rest = g_timeout_add(static_cast<guint>(w->texts->between_attempts_ms), &on_rest_over, w);
  }
  return G_SOURCE_REMOVE;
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

bool wait_with_dialog(const WaitDialog& texts, const std::function<Attempt()>& attempt,
                      const std::string& script_file) {
  gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  Waiting w;
  w.texts = &texts;
  w.attempt = &attempt;
  w.script_file = script_file;
  if (!script_file.empty()) w.key = scripted_key(script_file);
  w.dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                    GTK_BUTTONS_NONE, "%s", texts.waiting.heading.c_str());
  gtk_window_set_title(GTK_WINDOW(w.dialog), texts.waiting.title.c_str());
  gtk_window_set_position(GTK_WINDOW(w.dialog), GTK_WIN_POS_CENTER);
  w.retry = gtk_dialog_add_button(GTK_DIALOG(w.dialog), kRetryLabel, kResponseRetry);
  gtk_dialog_add_button(GTK_DIALOG(w.dialog), kCloseLabel, GTK_RESPONSE_CLOSE);
  g_signal_connect_after(w.dialog, "draw", G_CALLBACK(&on_waiting_drawn), &w);
  enter_state(&w, false);

  bool done = false;
  w.period_start = g_get_monotonic_time();
  start_attempt(&w);
  for (;;) {
    const gint response = gtk_dialog_run(GTK_DIALOG(w.dialog));
    if (response == kResponseDone) {
      done = true;
      break;
    }
    if (response != kResponseRetry || !w.given_up) break;
    enter_state(&w, false);
    w.period_start = g_get_monotonic_time();
    start_attempt(&w);
  }

  // Given up: an attempt still running is waited for (it ends within its own bound), and nothing
  // of this wait may run after it.
  w.closing = true;
  gtk_widget_hide(w.dialog);
  if (w.rest != 0) g_source_remove(w.rest);
  if (w.worker.joinable()) w.worker.join();
  while (g_idle_remove_by_data(&w)) {
  }
  gtk_widget_destroy(w.dialog);
  return done;
}

}  // namespace qelvo::desktop
