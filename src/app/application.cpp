#include "app/application.h"

#include <unistd.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <tuple>

#include "commands/router.h"
#include "desktop/desktop_dialogs.h"
#include "desktop/error_dialog.h"
#include "desktop/print_to_pdf.h"
#include "documents/dialogs.h"
#include "host/assets.h"
#include "host/bridge.h"
#include "host/call_texts.h"
#include "host/data_location.h"
#include "host/embedded_assets.h"
#include "host/host_commands.h"
#include "host/navigation.h"
#include "platform/file_system.h"
#include "platform/helper_sweeper.h"
#include "platform/instance_guard.h"
#include "platform/process.h"
#include "platform/worker_pool.h"
#include "qelvo/build_settings.h"
#include "storage/storage.h"
#include "update/update.h"

namespace qelvo {
namespace {

constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;
constexpr std::size_t kWorkerThreads = 4;  // at first; the pool grows when all are busy
// Each thread that allocates while the others hold theirs gets a heap arena of its own, which
// keeps what was freed into it: with a household's texts passing through the workers that is
// hundreds of megabytes kept for nothing. One arena measured slower: the main thread, taking in
// the next save's text, then waits for the worker's allocations.
constexpr int kHeapArenas = 2;
// The top of the splash's background; the interface's tests compare the two.
constexpr const char* kSplashBackground = "#0f172a";

// Switches that only the test harnesses set, read once at start.
struct TestSwitches {
  bool automation = false;  // QELVO_TEST_AUTOMATION: WebKitWebDriver may drive the window
  bool trace = false;  // QELVO_TEST_STARTUP_TRACE: start-up milestones and save steps on stderr
  // QELVO_TEST_ERROR_DIALOG: the file that scripts the start-up error dialog
  std::string error_dialog;
};

bool switch_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value && std::string_view(value) != "0";
}

TestSwitches read_test_switches() {
  const char* error_dialog = std::getenv("QELVO_TEST_ERROR_DIALOG");
  return {switch_set("QELVO_TEST_AUTOMATION"), switch_set("QELVO_TEST_STARTUP_TRACE"),
          error_dialog ? error_dialog : ""};
}

// Texts of the start-up dialogs. The failure's text and the folders are left to right inside
// right-to-left lines: isolated, so that their slashes and punctuation stay where they belong.
constexpr std::string_view kRightToLeftMark = "\u200F";
constexpr std::string_view kLeftToRight = "\u2066";
constexpr std::string_view kEndIsolate = "\u2069";

std::string isolated(std::string_view text) {
  return std::string(kLeftToRight) + std::string(text) + std::string(kEndIsolate);
}

std::string window_title(const AppContext& context) {
  return context.windows.empty() ? context.identity.product_name : context.windows.front().title;
}

constexpr std::string_view kRestoreAdvice =
    "لم يُغيَّر الملف qelvo.sqlite. تُحفظ نسخة احتياطية تلقائية عند كل إغلاق في المجلد Backups "
    "داخل مجلد البيانات، ويمكن استعادة إحداها: انقل الملف qelvo.sqlite إلى مكان آخر، ثم شغّل "
    "البرنامج واختر «استعادة نسخة ملف JSON» في الإعدادات.";

constexpr std::string_view kUnreachableAdvice =
    "لم يُغيَّر الملف qelvo.sqlite، وهذا الخطأ لا يعني أنه تالف: تعذر على البرنامج الوصول إليه. "
    "تأكد من أن القرص متصل ويعمل وفيه مساحة فارغة، ومن أن لك صلاحية القراءة والكتابة على الملف "
    "ومجلده، ثم شغّل البرنامج من جديد. لا تنقل الملف ولا تستبدل به نسخة احتياطية، فبياناتك فيه.";

constexpr std::string_view kBusyAdvice =
    "يستخدم برنامج آخر الملف qelvo.sqlite الآن ويمنع الكتابة فيه، كنسخة أخرى من البرنامج تعمل من "
    "مكان آخر أو برنامج لفتح قواعد البيانات. الملف سليم ولم يُغيَّر: أغلق ذلك البرنامج ثم شغّل "
    "البرنامج من جديد. لا تنقل الملف ولا تستبدل به نسخة احتياطية.";

constexpr std::string_view kFolderAdvice =
    "يحفظ البرنامج بيانات الأسرة في هذا المجلد، ولم يتمكن من إنشائه أو من إنشاء المجلدين Backups "
    "وcache داخله. تأكد من أن القرص متصل وفيه مساحة فارغة، ومن أن لك صلاحية الكتابة في المجلد "
    "الذي يحويه، وإن كان في مكانه ملف بالاسم نفسه فانقله إلى مكان آخر، ثم شغّل البرنامج من جديد. "
    "لم يُحذف شيء ولم يُغيَّر.";

constexpr std::string_view kNoFolderAdvice =
    "لم يعرف البرنامج أين يحفظ بيانات الأسرة، لأن مجلد المستخدم غير معروف له (متغير البيئة HOME "
    "غير معرّف). شغّل البرنامج من جلسة سطح المكتب المعتادة للمستخدم.";

constexpr std::string_view kInstanceLockAdvice =
    "يتحقق البرنامج عند بدئه من أنه لا يعمل في نافذة أخرى، بملف قفل في مجلد التشغيل الخاص "
    "بالمستخدم، ولم يتمكن من ذلك. لم تُمسّ بيانات الأسرة. تأكد من أن هذا المجلد موجود ولك صلاحية "
    "الكتابة فيه، أو سجّل الخروج ثم ادخل من جديد، ثم شغّل البرنامج مرة أخرى.";

// The failure's text, the folder it concerns (when known, after its label) and the advice.
std::string dialog_details(std::string_view text, std::string_view folder_label,
                           const std::optional<std::string>& folder, std::string_view advice) {
  std::string details = std::string(kRightToLeftMark) + isolated(text);
  if (folder) details += "\n\n" + std::string(folder_label) + isolated(*folder);
  details += "\n\n";
  details += advice;
  return details;
}

// Started from a menu, nobody reads the standard error stream: a start that fails over the data
// folder or the household's database is also shown, with a heading and advice that fit what is
// wrong. The way back through the automatic backups is offered only for a database file whose
// content cannot be read; the files themselves are left as they are. Other failures show nothing.
std::optional<desktop::ErrorDialog> setup_failure_dialog(const AppContext& context,
                                                         const SetupFailure& failure) {
  constexpr std::string_view kDataFolderLabel = "مجلد البيانات: ";
  constexpr std::string_view kDatabaseHeading = "تعذر فتح قاعدة بيانات الأسرة";
  const auto dialog = [&](std::string_view heading, std::string_view advice) {
    return desktop::ErrorDialog{
        window_title(context), std::string(heading),
        dialog_details(failure.text, kDataFolderLabel, failure.data_folder, advice)};
  };
  switch (failure.kind) {
    case SetupFailureKind::kDataFolder:
      if (!failure.data_folder) return dialog("تعذر تحديد مجلد بيانات الأسرة", kNoFolderAdvice);
      return dialog("تعذر إنشاء مجلد بيانات الأسرة", kFolderAdvice);
    case SetupFailureKind::kDatabaseBusy:
      return dialog("قاعدة بيانات الأسرة مشغولة ببرنامج آخر", kBusyAdvice);
    case SetupFailureKind::kDatabaseUnreadable:
      return dialog(kDatabaseHeading, kRestoreAdvice);
    case SetupFailureKind::kDatabase:
      return dialog(kDatabaseHeading, kUnreachableAdvice);
    case SetupFailureKind::kOther:
      break;
  }
  return std::nullopt;
}

// The household's database is held by another program at start: what the wait says, and what it
// says once it has waited a minute.
desktop::WaitDialog busy_wait_dialog(const AppContext& context, std::string_view text,
                                     const std::string& folder) {
  constexpr std::string_view kDataFolderLabel = "مجلد البيانات: ";
  constexpr std::string_view kWaitingAdvice =
      "يستخدم برنامج آخر الملف qelvo.sqlite الآن ويمنع الكتابة فيه. سيتابع البرنامج البدء وحده حين "
      "يتركه ذلك البرنامج. الملف سليم ولم يُغيَّر.";
  constexpr std::string_view kGivenUpAdvice =
      "انتظر البرنامج دقيقة ولم يترك البرنامج الآخر الملف qelvo.sqlite. أغلق ذلك البرنامج ثم اختر "
      "«إعادة المحاولة». الملف سليم ولم يُغيَّر: لا تنقله ولا تستبدل به نسخة احتياطية.";
  desktop::WaitDialog dialog;
  dialog.waiting = {window_title(context), "ينتظر البرنامج قاعدة بيانات الأسرة",
                    dialog_details(text, kDataFolderLabel, folder, kWaitingAdvice)};
  dialog.given_up = {window_title(context), "قاعدة بيانات الأسرة مشغولة ببرنامج آخر",
                     dialog_details(text, kDataFolderLabel, folder, kGivenUpAdvice)};
  return dialog;
}

// The single-instance guard could not be taken: nothing of the household was touched.
desktop::ErrorDialog instance_lock_dialog(const AppContext& context, std::string_view text,
                                          const std::optional<std::string>& folder) {
  return {window_title(context), "تعذر التحقق من أن البرنامج لا يعمل مرة أخرى",
          dialog_details(text, "مجلد القفل: ", folder, kInstanceLockAdvice)};
}

SetupFailureKind setup_failure_kind(storage::OpenFailureKind kind) {
  switch (kind) {
    case storage::OpenFailureKind::kFolder:
      return SetupFailureKind::kDataFolder;
    case storage::OpenFailureKind::kBusy:
      return SetupFailureKind::kDatabaseBusy;
    case storage::OpenFailureKind::kUnreadable:
      return SetupFailureKind::kDatabaseUnreadable;
    case storage::OpenFailureKind::kDatabase:
      break;
  }
  return SetupFailureKind::kDatabase;
}

// "qelvo-trace <event> <milliseconds since the epoch>", written without the C locale's help
// (GTK sets the user's locale).
void write_trace(std::string_view event, double epoch_ms) {
  char number[64];
  auto [end, error] =
      std::to_chars(number, number + sizeof(number), epoch_ms, std::chars_format::fixed, 3);
  if (error != std::errc()) return;
  std::string line = "qelvo-trace " + std::string(event) + " " + std::string(number, end) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

double epoch_ms_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string page_url(const WindowConfig& window) {
  return std::string(kAssetOrigin) + "/" + window.url;
}

// The page's window operations, carried out by the shell.
class ShellWindows final : public WindowControl {
 public:
  explicit ShellWindows(desktop::DesktopShell& shell) : shell_(shell) {}
  void listen(std::string_view window, std::string_view event) override {
    shell_.set_listening(window, event, true);
  }
  void unlisten(std::string_view window, std::string_view event) override {
    shell_.set_listening(window, event, false);
  }
  void destroy(std::string_view window) override { shell_.destroy_window(window); }
  void hold(std::string_view window) override { shell_.hold_window(window); }
  void release(std::string_view window) override { shell_.release_window(window); }

 private:
  desktop::DesktopShell& shell_;
};

desktop::HttpResponse answer_asset(const AppContext& context, std::string_view path) {
  auto served = serve_asset(context, path);
  if (!served) return {500, "text/plain; charset=utf-8", served.error(), {}};
  desktop::HttpResponse response{200, std::move(served->content_type), std::move(served->body), {}};
  if (!served->content_security_policy.empty()) {
    response.headers.emplace_back("Content-Security-Policy",
                                  std::move(served->content_security_policy));
  }
  return response;
}

// Help pages live in "resources/help" beside the executable, which is also our resource folder.
links::HelpFolders help_folders(const std::optional<std::string>& executable) {
  if (!executable) return {};
  const std::string folder = std::filesystem::path(*executable).parent_path().string();
  return {folder, folder};
}

// The update client of this build: its endpoint, key and version come from the build settings;
// the folders from start-up, once it has decided them.
update::UpdaterSettings updater_settings(const AppContext& context, const StartOptions& start) {
  update::UpdaterSettings settings;
  settings.endpoint = context.updater.endpoints.front();
  settings.public_key = start.update_public_key.value_or(context.updater.public_key);
  settings.current_version = context.identity.version;
  settings.network.user_agent = context.identity.product_name + "/" + context.identity.version;
  if (start.maker_service) {
    // The test build: the same stand-in of the maker's service as the page's.
    settings.network.proxy = start.maker_service->https_proxy;
    settings.network.ca_file = start.maker_service->certificate_file;
  }
  return settings;
}

update::Installation installation(const AppStateRegistry& registry,
                                  const std::optional<std::string>& executable) {
  update::Installation where;
  if (executable) {
    std::tie(where.install_folder, where.executable_name) = update::program_folder(*executable);
  }
  if (auto state = registry.get("shell:updater|download_and_install")) {
    where.data_folder = std::filesystem::path((*state)->database).parent_path().string();
    where.portable = (*state)->portable;
  } else {
    where.portable = true;  // nothing is known yet: nothing is replaced
  }
  return where;
}

std::vector<std::string> page_scripts() {
  std::vector<std::string> scripts;
  for (std::string_view script : injected_page_scripts()) scripts.emplace_back(script);
  return scripts;
}

// Ends this process after starting the same executable again with the same arguments. The
// guard goes first, so that the new process becomes the first instance.
[[noreturn]] void restart(platform::InstanceGuard& guard,
                          const std::optional<std::string>& executable) {
  guard.release();
  if (!executable) {
    std::cerr << "restart: the executable's path is unknown\n";
  } else if (auto started =
                 platform::start_process(*executable, platform::command_line_arguments());
             !started) {
    std::cerr << "restart: could not start " << *executable << ": " << started.error() << "\n";
  }
  std::fflush(nullptr);
  // Workers may be inside a task; the store and the file helpers survive an ending at any point.
  _exit(0);
}

// The built-in configuration, built on a start-up thread with an 8 MiB stack; on failure, the
// exit status after the notice on stderr.
std::expected<AppContext, int> build_configuration() {
  std::optional<AppContext> context;
  std::string failure;
  const bool ran = platform::run_on_thread_with_stack(kStartupStackBytes, [&] {
    try {
      context.emplace(build_app_context(embedded_assets()));
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  if (!ran) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    return std::unexpected(101);
  }
  if (!context) {
    std::cerr << "failed to build the configuration: " << failure << "\n";
    return std::unexpected(101);
  }
  return std::move(*context);
}

// Why the single-instance guard could not be taken, and in which folder, once that is known.
struct GuardFailure {
  std::string text;
  std::optional<std::string> folder;
};

// The single-instance guard, or nothing when a running instance took the hand-over.
std::expected<std::optional<platform::InstanceGuard>, GuardFailure> take_instance_guard(
    const AppContext& context) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  auto folder =
      platform::instance_folder(runtime ? std::optional<std::string>(runtime) : std::nullopt);
  if (!folder) return std::unexpected(GuardFailure{folder.error(), std::nullopt});
  auto acquired = platform::acquire_instance_guard(*folder, context.identity.identifier);
  if (!acquired) return std::unexpected(GuardFailure{acquired.error(), *folder});
  if (std::holds_alternative<platform::HandedOver>(*acquired)) return std::nullopt;
  return std::move(std::get<platform::InstanceGuard>(*acquired));
}

// The page's calls, from the shell to the bridge. The router and the window control exist only
// once the shell does; calls come only from a window, so never before.
class PageCalls {
 public:
  PageCalls(const AppContext& context, bool trace) : context_(context), trace_(trace) {}

  void connect(CommandRouter& router, WindowControl& windows) {
    router_ = &router;
    windows_ = &windows;
  }

  void handle(desktop::PageCall call, desktop::PageCallReply reply) {
    // A number that is there but unreadable is no number: the call is then refused like one
    // whose base is gone, rather than its patch read as arguments.
    const auto number =
        [](const std::string& header) -> std::optional<std::optional<std::uint64_t>> {
      if (header.empty()) return std::optional<std::uint64_t>();
      auto value = call_text_number(header);
      if (!value) return std::nullopt;
      return value;
    };
    const auto keep = number(call.keep);
    const auto base = number(call.base);
    std::optional<CallText> args;
    if (keep && base) args = texts_.arguments(call.window, *keep, *base, std::move(call.body));
    if (!args) {
      reply(std::unexpected(std::string(kBaseTextGone)));
      return;
    }
    // An unreadable number keeps nothing; the call is answered all the same. The command may
    // note what it found in the answer that is kept.
    if (const auto keep_answer = call_text_number(call.keep_answer)) {
      args->answer_note_slot = std::make_shared<TextNoteSlot>();
      reply = [this, window = call.window, number = *keep_answer, slot = args->answer_note_slot,
               reply = std::move(reply)](CallResult result) {
        if (result) texts_.keep(window, number, std::make_shared<const std::string>(*result), slot);
        reply(std::move(result));
      };
    }
    BridgeCall bridge{command_from_request_path(call.path), std::move(*args),
                      std::move(call.origin), std::move(call.page_url), std::move(call.window)};
    if (trace_) reply = traced(bridge.command, std::move(reply));
    handle_bridge_call(context_, *router_, *windows_, std::move(bridge), std::move(reply));
  }

 private:
  // The save benchmark's marks around every save, and the start-up benchmark's first load.
  Reply traced(std::string_view command, Reply reply) {
    if (command == "save_snapshot") {
      write_trace("save_snapshot-received", epoch_ms_now());
      return [reply = std::move(reply)](CallResult result) {
        write_trace("save_snapshot-answered", epoch_ms_now());
        reply(std::move(result));
      };
    }
    if (command == "load_snapshot" && !load_snapshot_traced_) {
      return [this, reply = std::move(reply)](CallResult result) {
        if (result && !load_snapshot_traced_) {
          load_snapshot_traced_ = true;
          write_trace("load_snapshot-answered", epoch_ms_now());
        }
        reply(std::move(result));
      };
    }
    return reply;
  }

  const AppContext& context_;
  const bool trace_;
  CommandRouter* router_ = nullptr;
  WindowControl* windows_ = nullptr;
  CallTexts texts_;                    // main thread only
  bool load_snapshot_traced_ = false;  // main thread only
};

desktop::ShellOptions shell_options(const AppContext& context, const TestSwitches& switches,
                                    const StartOptions& start, PageCalls& calls,
                                    platform::HelperSweeper* sweeper) {
  desktop::ShellOptions options;
  // The web view's processes are the toolkit's children: noted, so that they end with us.
  if (sweeper) options.web_process_started = [sweeper] { sweeper->note_children("WebKit"); };
  options.asset_scheme = std::string(kAssetScheme);
  options.asset_origin = std::string(kAssetOrigin);
  options.bridge_scheme = "ipc";
  options.serve_asset = [&context](std::string_view path) { return answer_asset(context, path); };
  options.handle_call = [&calls](desktop::PageCall call, desktop::PageCallReply reply) {
    calls.handle(std::move(call), std::move(reply));
  };
  options.allow_navigation = [](std::string_view url) { return is_allowed_navigation(url); };
  options.page_scripts = page_scripts();
  options.automation = switches.automation;
  options.application_name = context.identity.product_name;
  // The desktop entry is named after the identifier and names it as the windows' class.
  options.window_class = context.identity.identifier;
  const auto icons = program_icon_pngs();
  options.window_icons.assign(icons.begin(), icons.end());
  // "1.2.0": the parts the automation session reports.
  const std::string& version = context.identity.version;
  const char* at = version.data();
  const char* end = version.data() + version.size();
  for (int* part : {&options.version_major, &options.version_minor, &options.version_micro}) {
    at = std::from_chars(at, end, *part).ptr;
    if (at != end && *at == '.') ++at;
  }
  if (switches.trace) options.trace = &write_trace;
  if (start.maker_service) {
    options.service_route = desktop::ShellOptions::ServiceRoute{
        std::string(build::kMakerHost), start.maker_service->https_proxy,
        start.maker_service->certificate_file};
  }
  return options;
}

// Runs the main loop with the commands added, from setup until the last window is gone, and
// answers setup's failure, if any. Leaving it waits for the tasks still running, so a save that
// was accepted finishes.
std::optional<SetupFailure> run_main_loop(Application& app, platform::InstanceGuard& guard,
                                          const TestSwitches& switches, const StartOptions& start,
                                          PageCalls& calls) {
  desktop::DesktopShell& shell = app.shell;
  const auto post = [&shell](std::function<void()> work) { shell.post(std::move(work)); };
  ShellWindows windows(shell);
  // Before the pool: a running check or install ends before the client goes.
  update::UpdateClient updater(updater_settings(app.context, start),
                               [&app] { return installation(app.state, app.executable_path); });
  WorkerPool pool(kWorkerThreads);
  CommandRouter router(pool, post);
  calls.connect(router, windows);
  // Declared after the pool, so that dialogs still open go (and answer "gone") before the pool
  // waits for the workers that wait for them.
  auto native_dialogs = desktop::make_native_dialogs(shell, "main");
  documents::MainThreadDialogs dialogs(*native_dialogs, post);
  // The page of the main window prints; in the test mode QELVO_TEST_PRINT, its script decides.
  auto printer = std::make_unique<desktop::PdfPrinter>([&shell] { return shell.web_view("main"); },
                                                       pdf::print_script_from_environment());
  add_host_commands(
      router,
      {app.state, [&guard, &app] { restart(guard, app.executable_path); },
       links::effective_link_opener(std::getenv(std::string(links::kTestOpenerVariable).c_str())),
       help_folders(app.executable_path),
       switches.trace ? [](std::string_view event) { write_trace(event, epoch_ms_now()); }
                      : std::function<void(std::string_view)>(),
       &dialogs, [&printer](pdf::PrintJob job) { printer->print_page_to_pdf(std::move(job)); },
       post, &updater,
       [&shell](std::string payload) {
         shell.post([&shell, payload = std::move(payload)] {
           shell.emit("main", update::kDownloadEventName, payload);
         });
       }});

  shell.watch(guard.listen_fd(), [&app, &guard] {
    while (guard.accept_handover()) bring_main_window_forward(app);
  });
  std::optional<SetupFailure> setup_failure;
  shell.at_start([&] {
    // The web view takes a while to be made, start and ask for the household; its load is read
    // meanwhile, from the moment the store is open.
    const auto read_ahead = [&app, &pool, trace = switches.trace] {
      if (auto state = app.state.get("load_snapshot")) {
        pool.submit([store = (*state)->store, trace] {
          storage::read_load_ahead(*store);
          if (trace) write_trace("load_snapshot-read-ahead", epoch_ms_now());
        });
      }
    };
    if (auto done = setup_application(app, read_ahead); !done) {
      setup_failure = std::move(done.error());
      shell.quit();
      return;
    }
    // What an install that was killed left beside the program.
    pool.submit([&updater] { updater.remove_stale_staging(); });
  });
  shell.run();
  // No answer reaches the main thread any more.
  shell.discard_posted_work();
  // Prints still running answer "channel closed" now, so no worker waits for them.
  printer.reset();
  return setup_failure;
}

int run(const StartOptions& start) {
  // Forks, so before any thread starts. Without it the program runs all the same.
  auto sweeper = platform::HelperSweeper::start();
  if (!sweeper) std::cerr << "helper processes are not swept: " << sweeper.error() << std::endl;
  // Before any thread starts; a MALLOC_ARENA_MAX of the environment still has the last word.
  if (!std::getenv("MALLOC_ARENA_MAX")) platform::limit_heap_arenas(kHeapArenas);
  const TestSwitches switches = read_test_switches();
  // An inherited inspector setting (WEBKIT_INSPECTOR_SERVER, WEBKIT_INSPECTOR_HTTP_SERVER, …)
  // would open an unauthenticated debugging port through which any local user could run script
  // in the page and read the household's data.
  if (!switches.automation) platform::unset_environment_with_prefix("WEBKIT_INSPECTOR_");
  if (switches.trace) write_trace("main", epoch_ms_now());

  auto context = build_configuration();
  if (!context) return context.error();
  const std::string lead = "Unable to run " + context->identity.product_name + ": ";

  // A second start hands over and ends before anything else happens.
  auto guard = take_instance_guard(*context);
  if (!guard) {
    std::cerr << lead << guard.error().text << std::endl;
    desktop::show_error_dialog(
        instance_lock_dialog(*context, guard.error().text, guard.error().folder),
        switches.error_dialog);
    return 1;
  }
  if (!*guard) return 0;

  PageCalls calls(*context, switches.trace);
  auto shell = desktop::DesktopShell::open(
      shell_options(*context, switches, start, calls, sweeper ? &*sweeper : nullptr));
  if (!shell) {
    std::cerr << lead << shell.error() << "\n";
    return 1;
  }
  AppStateRegistry state;
  Application app{*context, **shell, state, platform::executable_path(), switches.error_dialog};
  const std::optional<SetupFailure> setup_failure =
      run_main_loop(app, **guard, switches, start, calls);
  if (setup_failure) {
    std::cerr << "Failed to setup app: error encountered during setup hook: " << setup_failure->text
              << std::endl;
    if (auto dialog = setup_failure_dialog(*context, *setup_failure);
        dialog && !setup_failure->shown) {
      desktop::show_error_dialog(*dialog, switches.error_dialog);
    }
  }
  (*guard)->release();
  return setup_failure ? 1 : 0;
}

}  // namespace

void run_application(const StartOptions& start) {
  const int status = run(start);
  std::fflush(nullptr);
  std::exit(status);
}

std::expected<void, SetupFailure> setup_application(Application& app,
                                                    const std::function<void()>& store_ready) {
  auto location =
      locate_data(process_start_environment(app.executable_path), app.context.identity.identifier);
  if (!location) {
    return std::unexpected(
        SetupFailure{location.error(), std::nullopt, SetupFailureKind::kDataFolder});
  }

  // The store creates the data folder, "Backups", "cache" and "qelvo.sqlite" as needed.
  const auto open_store = [&location] {
    return storage::open_snapshot_store(platform::default_file_system(), location->data_folder,
                                        location->legacy_file);
  };
  auto opened = open_store();
  if (!opened && opened.error().kind == storage::OpenFailureKind::kBusy) {
    // Another program holds the file: a busy file is a sound one, so the start waits for it,
    // saying so, rather than ending with the advice for a damaged one.
    const std::string first_text = opened.error().text;
    const bool waited = desktop::wait_with_dialog(
        busy_wait_dialog(app.context, first_text, location->data_folder),
        [&] {
          opened = open_store();  // the main thread waits in the dialog meanwhile
          const bool busy = !opened && opened.error().kind == storage::OpenFailureKind::kBusy;
          return busy ? desktop::Attempt::kWait : desktop::Attempt::kDone;
        },
        app.dialog_script);
    if (!waited) {
      return std::unexpected(
          SetupFailure{first_text, location->data_folder, SetupFailureKind::kDatabaseBusy, true});
    }
  }
  if (!opened) {
    return std::unexpected(SetupFailure{std::move(opened.error().text), location->data_folder,
                                        setup_failure_kind(opened.error().kind)});
  }
  app.state.publish(make_app_state(std::move(*opened), location->portable));
  if (store_ready) store_ready();

  const WindowConfig* main = nullptr;
  for (const auto& window : app.context.windows) {
    if (window.label == "main") main = &window;
  }
  if (!main) return std::unexpected(SetupFailure{"main window configuration missing", {}});

  desktop::WindowOptions window;
  window.label = main->label;
  window.title = main->title;
  window.url = page_url(*main);
  window.width = main->width;
  window.height = main->height;
  window.min_width = main->min_width;
  window.min_height = main->min_height;
  window.center = main->center;
  window.resizable = main->resizable;
  window.decorated = main->decorations;
  // The splash's colour, so that no white or empty window comes before the page's first paint.
  window.background = kSplashBackground;
  window.web_data_folder = location->web_data_folder;
  window.web_cache_folder = location->web_cache_folder;
  if (auto created = app.shell.create_window(window); !created) {
    return std::unexpected(SetupFailure{created.error(), {}});
  }
  return {};
}

void bring_main_window_forward(Application& app) {
  app.shell.bring_forward("main");
}

}  // namespace qelvo
