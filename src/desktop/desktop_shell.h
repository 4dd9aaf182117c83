// The desktop shell on Linux: a GTK window holding a WebKit web view, run by the GLib main loop
// (no GtkApplication). It serves the page from its own URI scheme, carries the page's calls to
// the host over a second scheme, guards navigation, forwards the close request to the page and
// reloads the page when the web process dies. A close request that the page does not take within
// a few seconds (its script is stuck) closes the window all the same. This header names no GTK
// type, so the program's start-up can use it without them.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace qelvo::desktop {

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// One call of the page, as it arrived on the bridge scheme.
struct PageCall {
  std::string path;      // the request's path, still percent-escaped: "/<command>"
  std::string body;      // the request body: the JSON text of the arguments
  std::string origin;    // the Origin header ("" when absent)
  std::string page_url;  // the address of the page in the calling window
  std::string window;    // the calling window's label
  // The page script's numbers of the text the host keeps from this call and of the kept text
  // whose patch the body is (host/call_texts.h); "" when absent.
  std::string keep;
  std::string base;
  // The number under which the host keeps the call's answer instead, once it answers (the
  // household's load, so that the page's first save can be a patch on it); "" when absent.
  std::string keep_answer;
};
// The JSON answer, or the failure text.
using PageCallResult = std::expected<std::string, std::string>;
// Must be called at most once, on the main thread. A call that is never answered (restart) keeps
// the page's promise pending.
using PageCallReply = std::function<void(PageCallResult)>;

struct ShellOptions {
  std::string asset_scheme;   // e.g. "qelvo"
  std::string asset_origin;   // e.g. "qelvo://localhost": the only host served, and CORS's
  std::string bridge_scheme;  // e.g. "ipc": POST "<scheme>://localhost/<command>"
  // Answers a GET for a path of the asset origin.
  std::function<HttpResponse(std::string_view path)> serve_asset;
  std::function<void(PageCall, PageCallReply)> handle_call;
  // Asked before every navigation of a window's page, frames included.
  std::function<bool(std::string_view url)> allow_navigation;
  // Injected at document start into the main frame of pages on the asset origin, in order. The
  // first one is the bridge script: a script of the shell's own runs just before it and hands it
  // this run's channel key in window.__QELVO_BRIDGE_KEY__, which it must take away. The bridge
  // scheme reads only calls in "text/plain;charset=UTF-8" that carry the key in X-Qelvo-Key, and
  // answers every other request with a failure text, without reading its body.
  std::vector<std::string> page_scripts;
  // Lets WebKitWebDriver drive the window (test builds of the environment only).
  bool automation = false;
  std::string application_name;
  // The windows' class (WM_CLASS, the application id), which the desktop entry names so that the
  // desktop groups the windows under it; empty: GTK's default.
  std::string window_class;
  // The windows' icon: PNG files of the same picture at several sizes.
  std::vector<std::string_view> window_icons;
  int version_major = 0, version_minor = 0, version_micro = 0;
  // When set, receives start-up milestones ("window-shown", "page-loaded", "first-paint"), the
  // page's returns after its web process ended ("web-process-ended", "page-reload"), refused
  // navigations ("navigation-refused"), a close that waits for a held window ("close-waits") and
  // a close request the page did not take in time ("close-unanswered"), with their wall-clock
  // time in milliseconds since the epoch.
  std::function<void(std::string_view event, double epoch_ms)> trace;
  // Called on the main thread each time a page of a window commits: its web process has started
  // by then (a new one after the last one ended).
  std::function<void()> web_process_started;
  // The test build only: every https request of the web views goes through `https_proxy`
  // ("http://127.0.0.1:<port>"), and the certificate in `certificate_file` (PEM, the first one in
  // the file) is accepted for `host`. Empty: the system's proxies and trust, as shipped.
  struct ServiceRoute {
    std::string host;
    std::string https_proxy;
    std::string certificate_file;
  };
  std::optional<ServiceRoute> service_route;
};

struct WindowOptions {
  std::string label;
  std::string title;
  std::string url;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool center = true;
  bool resizable = true;
  bool decorated = true;
  // What the window and its web view show before the page has painted (a CSS colour; empty:
  // the toolkit's own, white).
  std::string background;
  // The web view's own storage (local storage, IndexedDB) and its cache; created when missing.
  std::string web_data_folder;
  std::string web_cache_folder;
};

class DesktopShell {
 public:
  // Opens the display. The failure text names what went wrong ("cannot open display: :0").
  static std::expected<std::unique_ptr<DesktopShell>, std::string> open(ShellOptions options);
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // Runs `work` on the main thread once the loop runs.
  void at_start(std::function<void()> work);
  // Runs `work` on the main thread; callable from any thread. Work that has not run when
  // discard_posted_work() is called, or that is posted afterwards, is destroyed without running.
  void post(std::function<void()> work);
  // Called once the loop is over, before waiting for the workers.
  void discard_posted_work();
  // Calls `on_readable` on the main thread whenever `fd` can be read.
  void watch(int fd, std::function<void()> on_readable);

  // Builds and shows a window with its web view, loading `url`.
  std::expected<void, std::string> create_window(const WindowOptions& options);
  bool has_window(std::string_view label) const;
  // The window's web view, or nullptr once the window is gone. Main thread only.
  WebKitWebView* web_view(std::string_view label) const;
  // Shows the window, takes it out of the minimised state and gives it the focus.
  void bring_forward(std::string_view label);
  // The page listens for a window event; the close request is forwarded only while it does.
  void set_listening(std::string_view label, std::string_view event, bool listening);
  // Hands the page an event with a JSON payload, only while it listens for that event; true when
  // it was handed over. Main thread only.
  bool emit(std::string_view label, std::string_view event, std::string_view payload_json);
  // Destroys the window soon (never inside the call that asked for it), and never while it is
  // held: then once the last hold is released.
  void destroy_window(std::string_view label);
  // Holds the window while work for its page runs (a save): neither destroy_window nor a close
  // request that the page does not take destroys it until every hold is released. Main thread
  // only.
  void hold_window(std::string_view label);
  void release_window(std::string_view label);

  // Runs the loop until the last window is gone or quit() is called.
  void run();
  void quit();

  struct Impl;
  struct Posting;

 private:
  explicit DesktopShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<Posting> posting_;
};

// The event name of the close request, as the page listens for it.
inline constexpr std::string_view kCloseRequested = "close-requested";

}  // namespace qelvo::desktop
