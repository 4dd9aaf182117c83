// The baseline of the start-up benchmark: a bare WebKitGTK window with the program's settings
// (no compositing, a page over a custom scheme) that shows a trivial page. It prints the page's
// first contentful paint, in milliseconds since the epoch, as "first-paint <ms>" and ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

// Served for every request on the "bare" scheme, whatever the path.
constexpr const char* kPage =
    "<!doctype html><html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"UTF-8\">"
    "<title>bare</title></head><body style=\"margin:0;background:#0f172a;color:#f8fafc\">"
    "<h1>Qelvora</h1><p>نافذة فارغة للمقارنة</p></body></html>";

// The same probe the program's shell uses: Paint Timing, in a world of its own.
constexpr const char* kFirstPaintProbe = R"js(
return await new Promise((resolve) => {
  const pick = (list) => list.find((e) => e.name === 'first-contentful-paint')
    || list.find((e) => e.name === 'first-paint');
  const seen = pick(performance.getEntriesByType('paint'));
  if (seen) return resolve(performance.timeOrigin + seen.startTime);
  new PerformanceObserver((entries) => {
    const entry = pick(entries.getEntries());
    if (entry) resolve(performance.timeOrigin + entry.startTime);
  }).observe({ type: 'paint', buffered: true });
});
)js";

// The stream is given no destroy function because `kPage` is static. The length is strlen's byte
// count, so the page's non-ASCII text is counted in UTF-8 bytes.
void on_page_request(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GInputStream) body =
      g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, body, static_cast<gint64>(strlen(kPage)),
                                   "text/html; charset=utf-8");
}

// Anything other than a number, including a failed call, prints "first-paint none"; both cases
// then end the main loop, so the program exits after one line.
void on_painted(GObject* source, GAsyncResult* result, gpointer) {
  g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value && jsc_value_is_number(value)) {
    std::printf("first-paint %.3f\n", jsc_value_to_double(value));
  } else {
    std::printf("first-paint none\n");
  }
  // Flushed before quitting so the line reaches a pipe even when stdout is buffered.
  std::fflush(stdout);
  gtk_main_quit();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The probe runs in the "bench-probe" world, apart from the page's own scripts; -1 takes the
  // source's length from its terminating NUL.
  webkit_web_view_call_async_javascript_function(view, kFirstPaintProbe, -1, nullptr, "bench-probe",
                                                 nullptr, nullptr, on_painted, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_page_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure and CORS-enabled, as the program's own page scheme is.
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  // Hardware acceleration is set to never, which turns compositing off.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Connected before the load starts, so the finish event cannot be missed.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bare://localhost/");
  gtk_widget_show_all(window);
  // Returns only once `on_painted` calls `gtk_main_quit`.
  gtk_main();
  return 0;
}
