#include "desktop/desktop_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "desktop/gobject_ref.h"
#include "desktop/reload_backoff.h"
#include "platform/process.h"

namespace qelvo::desktop {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

double now_epoch_ms() {
  return static_cast<double>(g_get_real_time()) / 1000.0;
}

void finish_request(WebKitURISchemeRequest* request, HttpResponse response) {
  auto* body = new std::string(std::move(response.body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
}

HttpResponse plain(int status, std::string text) {
  return {status, "text/plain; charset=utf-8", std::move(text), {}};
}

// How long a close request waits for the page to take it before the window closes without it.
constexpr guint kCloseAnswerMs = 5000;

// What the page script (page/bridge.js) sends with every call: this content type, and the
// channel key in this header.
constexpr std::string_view kCallContentType = "text/plain;charset=UTF-8";
constexpr const char* kCallKeyHeader = "X-Qelvo-Key";
constexpr std::size_t kCallKeyBytes = 32;

// A fresh channel key: 64 hexadecimal digits from the system's random source.
std::expected<std::string, std::string> make_call_key() {
  unsigned char bytes[kCallKeyBytes];
  std::size_t filled = 0;
  while (filled < sizeof(bytes)) {
    const ssize_t n = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      return std::unexpected(std::string("cannot make the command channel's key: ") +
                             std::strerror(error) + " (os error " + std::to_string(error) + ")");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kDigits[b >> 4];
    key += kDigits[b & 0xf];
  }
  return key;
}

// Hands the key to the page script, which takes it away before any script of the page runs.
std::string call_key_script(const std::string& key) {
  return "Object.defineProperty(window, '__QELVO_BRIDGE_KEY__', { value: '" + key +
         "', configurable: true, enumerable: false, writable: false });";
}

// Compares in a time that does not depend on where the texts differ.
bool same_key(std::string_view given, std::string_view key) {
  if (given.size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  }
  return difference == 0;
}

// The whole request body. Called only for the page script's own calls, whose body is a string:
// WebKit resolves a Blob or a File inside a body only in its network process, and reading such a
// body here takes this process down.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  // Straight into the text, in reads that grow with it: a household's save is tens of megabytes,
  // which small reads copied twice and in hundreds of pieces.
  for (;;) {
    const std::size_t filled = body.size();
    const std::size_t room = std::max<std::size_t>(filled, 1 << 20);
    gssize n = 0;
    body.resize_and_overwrite(filled + room, [&](char* data, std::size_t) {
      n = g_input_stream_read(stream, data + filled, room, nullptr, nullptr);
      return filled + static_cast<std::size_t>(std::max<gssize>(n, 0));
    });
    if (n <= 0) break;
  }
  return body;
}

struct Posted {
  std::function<void()> work;
};

gboolean run_posted(gpointer data) {
  static_cast<Posted*>(data)->work();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  delete static_cast<Posted*>(data);
}

// Finds the first paint of the page, in milliseconds since the epoch. Runs in a world of its
// own, so the page's scripts neither see it nor can disturb it.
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

// Paints `widget`'s X window in `colour` from its mapping on, before GTK has drawn anything.
void on_realize_background(GtkWidget* widget, gpointer data) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(widget), static_cast<GdkRGBA*>(data));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The window, its web view (until the page paints) and the X window beneath both show
// `colour`; a text that is not a colour leaves the toolkit's own.
void set_background(GtkWidget* window, WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, colour.c_str())) return;
  webkit_web_view_set_background_color(view, &rgba);
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + colour + "; }";
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_signal_connect_data(
      window, "realize", G_CALLBACK(on_realize_background), gdk_rgba_copy(&rgba),
      [](gpointer data, GClosure*) { gdk_rgba_free(static_cast<GdkRGBA*>(data)); },
      static_cast<GConnectFlags>(0));
}

}  // namespace

struct Window {
  DesktopShell::Impl* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GObjectRef<WebKitWebContext> context;
  std::set<std::string, std::less<>> listening;
  bool first_paint_traced = false;
  ReloadBackoff reload_backoff;
  guint pending_reload = 0;  // the timeout of a reload that waits, or 0
  int holds = 0;             // saves running for the page: the window must not go yet
  bool close_waiting = false;
  // A close request handed to the page: the timeout after which the window closes without the
  // page's answer (0: none waits), and what cancels the wait for that answer when the window goes.
  guint close_unanswered = 0;
  GObjectRef<GCancellable> close_answer;
};

struct DesktopShell::Impl {
  ShellOptions options;
  std::string call_key;  // of this run; known to the page script alone
  MainLoopRef loop;
  std::vector<std::unique_ptr<Window>> windows;

  Window* find(std::string_view label) {
    for (auto& w : windows) {
      if (w->label == label) return w.get();
    }
    return nullptr;
  }
  Window* find(WebKitWebView* view) {
    for (auto& w : windows) {
      if (w->view == view) return w.get();
    }
    return nullptr;
  }
  void trace(std::string_view event, double epoch_ms) {
    if (options.trace) options.trace(event, epoch_ms);
  }
};

namespace {

using Impl = DesktopShell::Impl;

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  // Never read a body here: pages only fetch from their own origin, and reading a Blob or File
  // body takes the web process down.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::strcmp(method, "GET") != 0) {
    finish_request(request, plain(405, "Method Not Allowed"));
    return;
  }
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const std::string& origin = impl->options.asset_origin;
  if (uri != origin && !starts_with(uri, origin + "/") && !starts_with(uri, origin + "?")) {
    finish_request(request, plain(404, "Not Found"));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  finish_request(request, impl->options.serve_asset(path ? path : ""));
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  const std::string& asset_origin = impl->options.asset_origin;
  auto refuse = [&](int status, std::string text) {
    HttpResponse response = plain(status, std::move(text));
    response.headers.emplace_back("Access-Control-Allow-Origin", asset_origin);
    finish_request(request, std::move(response));
  };
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::strcmp(method, "POST") != 0) {
    refuse(405, "Method Not Allowed");
    return;
  }
  Window* window = impl->find(webkit_uri_scheme_request_get_web_view(request));
  if (!window) {
    refuse(403, "the request does not come from the program's window");
    return;
  }
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = impl->options.bridge_scheme + "://localhost/";
  if (!starts_with(uri, prefix)) {
    refuse(404, "Not Found");
    return;
  }

  // Page code can post anything here, bodies that this process cannot read among them (see
  // read_body): only a call of the page script, in its exact content type and with the key that
  // no page code sees, has its body read.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* content_type =
      headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
  if (!content_type || content_type != kCallContentType) {
    refuse(415, "Command bodies must be text/plain;charset=UTF-8");
    return;
  }
  const char* key = soup_message_headers_get_one(headers, kCallKeyHeader);
  if (!key || !same_key(key, impl->call_key)) {
    refuse(403, "the request does not come from the program's page script");
    return;
  }

  PageCall call;
  const char* path = webkit_uri_scheme_request_get_path(request);
  call.path = path ? path : "";
  if (const char* origin = soup_message_headers_get_one(headers, "Origin")) call.origin = origin;
  if (const char* page = webkit_web_view_get_uri(window->view)) call.page_url = page;
  call.window = window->label;
  if (const char* keep = soup_message_headers_get_one(headers, "X-Qelvo-Keep")) call.keep = keep;
  if (const char* base = soup_message_headers_get_one(headers, "X-Qelvo-Base")) call.base = base;
  if (const char* keep = soup_message_headers_get_one(headers, "X-Qelvo-Keep-Answer")) {
    call.keep_answer = keep;
  }
  call.body = read_body(request);

  // Held by hand until the answer: a call that is never answered (restart) keeps its request, as
  // WebKit expects of a request not finished yet.
  g_object_ref(request);
  auto pending = std::make_shared<WebKitURISchemeRequest*>(request);
  impl->options.handle_call(std::move(call), [pending, asset_origin](PageCallResult result) {
    WebKitURISchemeRequest* held = std::exchange(*pending, nullptr);
    if (!held) return;  // answered already
    HttpResponse response = result ? HttpResponse{200, "application/json", std::move(*result), {}}
                                   : plain(400, std::move(result.error()));
    response.headers.emplace_back("Access-Control-Allow-Origin", asset_origin);
    response.headers.emplace_back("Cache-Control", "no-store");
    finish_request(held, std::move(response));
    g_object_unref(held);
  });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* window = static_cast<Window*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && window->shell->options.allow_navigation(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
        window->shell->trace("navigation-refused", now_epoch_ms());
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The program has one window; outside links go through the host's own command.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    // A new document has no listeners yet; the close request goes to the window until it has.
    window->listening.clear();
    // Its web process runs by now (a new one after the last one ended).
    if (window->shell->options.web_process_started) window->shell->options.web_process_started();
  }
  if (event != WEBKIT_LOAD_FINISHED || !window->shell->options.trace) return;
  window->shell->trace("page-loaded", now_epoch_ms());
  if (window->first_paint_traced) return;
  window->first_paint_traced = true;
  webkit_web_view_call_async_javascript_function(
      view, kFirstPaintProbe, -1, nullptr, "qelvo-trace", nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* window = static_cast<Window*>(data);
        g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value && jsc_value_is_number(value)) {
          window->shell->trace("first-paint", jsc_value_to_double(value));
        }
      },
      window);
}

void reload_page(Window* window) {
  window->shell->trace("page-reload", now_epoch_ms());
  webkit_web_view_reload(window->view);
}

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                   gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->listening.clear();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || window->pending_reload != 0) return FALSE;
  window->shell->trace("web-process-ended", now_epoch_ms());
  // The data is safe in the host; a fresh page loads it again, later each time it keeps dying.
  const auto delay = window->reload_backoff.delay_after_end(ReloadBackoff::Clock::now());
  if (delay.count() == 0) {
    reload_page(window);
  } else {
    window->pending_reload = g_timeout_add(
        static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          auto* window = static_cast<Window*>(data);
          window->pending_reload = 0;
          reload_page(window);
          return G_SOURCE_REMOVE;
        },
        window);
  }
  return FALSE;
}

// Calls the page script's dispatcher with an event the page listens for. The event name is
// written as a JSON string (names with quotes or controls are refused); the payload is JSON text
// made by the host. `ran`, when given, is called with `ran_data` once the page has run the call
// (or failed to), unless `cancellable` was cancelled first.
bool dispatch_to_page(Window* window, std::string_view event, std::string_view payload_json,
                      GAsyncReadyCallback ran = nullptr, gpointer ran_data = nullptr,
                      GCancellable* cancellable = nullptr) {
  if (!window->listening.contains(event)) return false;
  std::string script = "window.__QELVO_SHELL__.__dispatch(\"";
  for (char c : event) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    script += c;
  }
  script += "\", ";
  script += payload_json;
  script += ");";
  webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr,
                                      cancellable, ran, ran_data);
  return true;
}

// Destroys the window now, or, while a save runs for its page, once the last one has answered.
void close_when_free(Window* window) {
  if (window->holds > 0) {
    if (!window->close_waiting) window->shell->trace("close-waits", now_epoch_ms());
    window->close_waiting = true;
    return;
  }
  gtk_widget_destroy(window->window);
}

void stop_waiting_for_close_answer(Window* window) {
  if (window->close_unanswered != 0) g_source_remove(window->close_unanswered);
  window->close_unanswered = 0;
  if (window->close_answer) g_cancellable_cancel(window->close_answer.get());
  window->close_answer = {};
}

// Who waits for the page to take a close request. The window cancels `cancelled` before it
// goes (and when it stops waiting), so an answer that finds it not cancelled finds the window.
struct CloseAnswer {
  Window* window;
  GObjectRef<GCancellable> cancelled;
};

// The page ran the close request's dispatch: it is alive and decides (its exit dialog).
void on_close_request_ran(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CloseAnswer> answer(static_cast<CloseAnswer*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (g_cancellable_is_cancelled(answer->cancelled.get())) return;
  // A page that failed to take it (its process ended meanwhile) leaves the timeout to close.
  if (error) return;
  stop_waiting_for_close_answer(answer->window);
}

gboolean on_close_unanswered(gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->close_unanswered = 0;  // this source ends as it returns
  stop_waiting_for_close_answer(window);
  window->shell->trace("close-unanswered", now_epoch_ms());
  // The household is safe in the store; a save still running is waited for.
  close_when_free(window);
  return G_SOURCE_REMOVE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  // The page decides what closing means; it destroys the window when it is done. Without a
  // listener the window closes, once no save runs for it any more. A page that does not even
  // take the request (its script is stuck) cannot keep the window open: it closes after a few
  // seconds without it.
  auto* window = static_cast<Window*>(data);
  if (window->close_unanswered != 0) return TRUE;  // the last request still waits
  GObjectRef<GCancellable> cancelled(g_cancellable_new());
  auto answer = std::make_unique<CloseAnswer>(
      CloseAnswer{window, GObjectRef<GCancellable>(G_CANCELLABLE(g_object_ref(cancelled.get())))});
  if (dispatch_to_page(window, kCloseRequested, "null", &on_close_request_ran, answer.get(),
                       cancelled.get())) {
    answer.release();  // the answer's callback owns it now
    window->close_answer = std::move(cancelled);
    window->close_unanswered = g_timeout_add(kCloseAnswerMs, &on_close_unanswered, window);
    return TRUE;
  }
  close_when_free(window);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  Impl* impl = window->shell;
  if (window->pending_reload != 0) g_source_remove(window->pending_reload);
  stop_waiting_for_close_answer(window);
  std::erase_if(impl->windows, [window](const auto& w) { return w.get() == window; });
  if (impl->windows.empty()) g_main_loop_quit(impl->loop.get());
}

gboolean on_map_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->trace("window-shown", now_epoch_ms());
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&on_map_event), data);
  return FALSE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  return impl->windows.empty() ? nullptr : impl->windows.front()->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->options.application_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(impl->options.version_major),
                                      static_cast<guint64>(impl->options.version_minor),
                                      static_cast<guint64>(impl->options.version_micro));
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), impl);
}

std::expected<void, std::string> make_folder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    const int error = errno;
    return std::unexpected("could not create the folder " + path + ": " + std::strerror(error) +
                           " (os error " + std::to_string(error) + ")");
  }
  return {};
}

// The pictures of `pngs` for a window's icon; a file that does not decode is left out.
GList* icon_pixbufs(const std::vector<std::string_view>& pngs) {
  GList* pixbufs = nullptr;
  for (std::string_view png : pngs) {
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) break;
    const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                              png.size(), nullptr) &&
                      gdk_pixbuf_loader_close(loader, nullptr);
    if (GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
      pixbufs = g_list_append(pixbufs, g_object_ref(pixbuf));
    }
  }
  return pixbufs;
}

}  // namespace

DesktopShell::DesktopShell(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), posting_(std::make_unique<Posting>()) {}

DesktopShell::~DesktopShell() {
  discard_posted_work();
  while (!impl_->windows.empty()) gtk_widget_destroy(impl_->windows.back()->window);
}

std::expected<std::unique_ptr<DesktopShell>, std::string> DesktopShell::open(ShellOptions options) {
  // The pages never composite (see the acceleration policy of create_window). Told so for the
  // whole process, WebKit also leaves out probing the graphics driver when the first web context
  // is made, which takes about a tenth of a second of the start; a value the user set stays.
  platform::set_own_environment("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  // Nothing in the window draws with OpenGL then, so GDK need not load the system's OpenGL
  // library and driver when it opens the display (with a software driver another tenth of a
  // second, before the web view can even start).
  platform::set_own_environment("GDK_GL", "disable");
  // WM_CLASS and the application id come from the program's name (before GTK starts) and class
  // (after: starting sets it from the name).
  if (!options.window_class.empty()) g_set_prgname(options.window_class.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open display: ") + (display ? display : ""));
  }
  if (!options.window_class.empty()) gdk_set_program_class(options.window_class.c_str());
  // Every window of the process, the start-up error dialog too.
  if (GList* icons = icon_pixbufs(options.window_icons)) {
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  }
  auto key = make_call_key();
  if (!key) return std::unexpected(key.error());
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->call_key = std::move(*key);
  impl->loop.reset(g_main_loop_new(nullptr, FALSE));
  return std::unique_ptr<DesktopShell>(new DesktopShell(std::move(impl)));
}

void DesktopShell::at_start(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_HIGH, &run_posted, new Posted{std::move(work)}, &delete_posted);
}

// Work posted from other threads waits in `pending` until it runs. Once the loop is over, it is
// destroyed without running, and so is anything posted later: a worker that waits for an answer
// from the main thread then learns that none will come, instead of waiting for ever.
struct DesktopShell::Posting {
  std::mutex mutex;
  bool closed = false;
  std::set<GSource*> pending;
};

namespace {

struct PostedSource {
  DesktopShell::Posting* posting;
  std::function<void()> work;
  GSource* source = nullptr;
};

}  // namespace

void DesktopShell::post(std::function<void()> work) {
  auto* posted = new PostedSource{posting_.get(), std::move(work)};
  std::unique_lock<std::mutex> hold(posting_->mutex);
  if (posting_->closed) {
    hold.unlock();
    delete posted;
    return;
  }
  GSource* source = g_idle_source_new();
  posted->source = source;
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* posted = static_cast<PostedSource*>(data);
        {
          std::lock_guard<std::mutex> hold(posted->posting->mutex);
          posted->posting->pending.erase(posted->source);
        }
        posted->work();
        return G_SOURCE_REMOVE;
      },
      posted, [](gpointer data) { delete static_cast<PostedSource*>(data); });
  posting_->pending.insert(source);
  g_source_attach(source, nullptr);
  g_source_unref(source);  // the context holds it until it has run or is destroyed
}

void DesktopShell::discard_posted_work() {
  std::set<GSource*> pending;
  {
    std::lock_guard<std::mutex> hold(posting_->mutex);
    posting_->closed = true;
    pending.swap(posting_->pending);
  }
  for (GSource* source : pending) g_source_destroy(source);
}

void DesktopShell::watch(int fd, std::function<void()> on_readable) {
  g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<Posted*>(data)->work();
        return G_SOURCE_CONTINUE;
      },
      new Posted{std::move(on_readable)}, &delete_posted);
}

std::expected<void, std::string> DesktopShell::create_window(const WindowOptions& options) {
  if (auto made = make_folder(options.web_data_folder); !made) return made;
  if (auto made = make_folder(options.web_cache_folder); !made) return made;

  auto window = std::make_unique<Window>();
  window->shell = impl_.get();
  window->label = options.label;

  const ShellOptions& shell = impl_->options;
  g_autoptr(GTlsCertificate) route_certificate = nullptr;
  if (shell.service_route) {
    g_autoptr(GError) error = nullptr;
    route_certificate =
        g_tls_certificate_new_from_file(shell.service_route->certificate_file.c_str(), &error);
    if (!route_certificate) {
      return std::unexpected("cannot read the test service's certificate " +
                             shell.service_route->certificate_file + ": " + error->message);
    }
  }

  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", options.web_data_folder.c_str(), "base-cache-directory",
      options.web_cache_folder.c_str(), nullptr);
  if (shell.service_route) {
    g_autoptr(WebKitNetworkProxySettings) proxy =
        webkit_network_proxy_settings_new(nullptr, nullptr);
    webkit_network_proxy_settings_add_proxy_for_scheme(proxy, "https",
                                                       shell.service_route->https_proxy.c_str());
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           proxy);
  }
  window->context.reset(webkit_web_context_new_with_website_data_manager(data));
  WebKitWebContext* context = window->context.get();
  if (route_certificate) {
    webkit_web_context_allow_tls_certificate_for_host(context, route_certificate,
                                                      shell.service_route->host.c_str());
  }

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_web_context_register_uri_scheme(context, shell.asset_scheme.c_str(), &on_asset_request,
                                         impl_.get(), nullptr);
  webkit_web_context_register_uri_scheme(context, shell.bridge_scheme.c_str(), &on_bridge_request,
                                         impl_.get(), nullptr);
  // Secure and CORS-enabled, never local: a local scheme loses same-origin requests.
  for (const std::string* scheme : {&shell.asset_scheme, &shell.bridge_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme->c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->c_str());
  }
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), impl_.get());
  }

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  const std::string pages = shell.asset_origin + "/*";
  const char* const allow[] = {pages.c_str(), nullptr};
  // The key first, so that the page script (the first of page_scripts) finds it.
  const std::string key_script = call_key_script(impl_->call_key);
  std::vector<const std::string*> scripts{&key_script};
  for (const std::string& source : shell.page_scripts) scripts.push_back(&source);
  for (const std::string* source : scripts) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
  }

  window->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", shell.automation ? TRUE : FALSE, nullptr));
  // Compositing draws through GL, which keeps some hundred megabytes in the web process (more
  // after each redraw of a large view) for pages that look the same without it.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(window->view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Dropped files would reach the page or open as file addresses; neither is wanted.
  gtk_drag_dest_unset(GTK_WIDGET(window->view));

  Window* raw = window.get();
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(window->view, "create", G_CALLBACK(on_create), raw);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), raw);
  g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   raw);

  window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window->window);
  gtk_window_set_title(gtk_window, options.title.c_str());
  gtk_window_set_default_size(gtk_window, options.width, options.height);
  GdkGeometry geometry{};
  geometry.min_width = options.min_width;
  geometry.min_height = options.min_height;
  gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(gtk_window, options.resizable);
  gtk_window_set_decorated(gtk_window, options.decorated);
  if (options.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (!options.background.empty()) set_background(window->window, window->view, options.background);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), raw);
  g_signal_connect(window->window, "destroy", G_CALLBACK(on_destroy), raw);
  if (shell.trace) g_signal_connect(window->window, "map-event", G_CALLBACK(on_map_event), raw);

  impl_->windows.push_back(std::move(window));
  webkit_web_view_load_uri(raw->view, options.url.c_str());
  gtk_widget_show_all(raw->window);
  return {};
}

bool DesktopShell::has_window(std::string_view label) const {
  return impl_->find(label);
}

WebKitWebView* DesktopShell::web_view(std::string_view label) const {
  Window* window = impl_->find(label);
  return window ? window->view : nullptr;
}

void DesktopShell::bring_forward(std::string_view label) {
  Window* window = impl_->find(label);
  if (!window) return;
  gtk_widget_show(window->window);
  gtk_window_deiconify(GTK_WINDOW(window->window));
  gtk_window_present(GTK_WINDOW(window->window));
}

void DesktopShell::set_listening(std::string_view label, std::string_view event, bool listening) {
  Window* window = impl_->find(label);
  if (!window) return;
  if (listening) {
    window->listening.emplace(event);
  } else if (auto at = window->listening.find(event); at != window->listening.end()) {
    window->listening.erase(at);
  }
}

bool DesktopShell::emit(std::string_view label, std::string_view event,
                        std::string_view payload_json) {
  Window* window = impl_->find(label);
  return window != nullptr && dispatch_to_page(window, event, payload_json);
}

void DesktopShell::destroy_window(std::string_view label) {
  std::string name(label);
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new Posted{[impl = impl_.get(), name] {
                    if (Window* window = impl->find(name)) close_when_free(window);
                  }},
                  &delete_posted);
}

void DesktopShell::hold_window(std::string_view label) {
  if (Window* window = impl_->find(label)) ++window->holds;
}

void DesktopShell::release_window(std::string_view label) {
  Window* window = impl_->find(label);
  if (!window || window->holds == 0 || --window->holds > 0 || !window->close_waiting) return;
  // Soon, never inside the answer that released it.
  destroy_window(label);
}

void DesktopShell::run() {
  g_main_loop_run(impl_->loop.get());
}

void DesktopShell::quit() {
  g_main_loop_quit(impl_->loop.get());
}

}  // namespace qelvo::desktop
