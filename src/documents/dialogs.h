// The native open and save dialogs, as the file commands see them.
//
// Two sides:
// - `NativeDialogs` is what the desktop offers: it shows a dialog for the main window, on the
//   main thread only, and answers later through a one-shot `DialogReply`. The desktop layer
//   implements it with GTK's native file chooser (desktop/desktop_dialogs.h); tests and the
//   scripted test mode use `ScriptedDialogs` (documents/scripted_dialogs.h).
// - `Dialogs` is what a command's body uses on a worker thread: show a dialog and wait for its
//   answer without holding up the main thread. `MainThreadDialogs` joins the two.
//
// A dialog answers once with nothing chosen, a path, or a content address (only dialogs that
// answer with addresses instead of paths produce one; GTK's local chooser never does). A dialog
// that goes away without answering fails the command with "channel closed".
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::documents {

inline constexpr std::string_view kChannelClosed = "channel closed";

// One filter of a dialog: its display name ("CSV") and its extensions without the dot ("csv").
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// No title and no starting folder: the dialogs show the system's defaults.
struct SaveDialogOptions {
  std::string suggested_name;
  DialogFilter filter;
};
struct OpenDialogOptions {
  DialogFilter filter;
};

struct DialogAnswer {
  enum class Kind { kNothing, kPath, kUrl };
  Kind kind = Kind::kNothing;
  std::string text;  // the path (bytes as the system gave them) or the address; empty for nothing

  static DialogAnswer nothing() { return {}; }
  static DialogAnswer path(std::string p) { return {Kind::kPath, std::move(p)}; }
  static DialogAnswer url(std::string u) { return {Kind::kUrl, std::move(u)}; }
  friend bool operator==(const DialogAnswer&, const DialogAnswer&) = default;
};

// The way back from a shown dialog to the command waiting for it. `answer` delivers once (later
// calls do nothing); destroying the reply before it answered delivers "the dialog went away"
// (std::nullopt), so a dialog that is torn down can never leave a command waiting for ever.
// Move-only.
class DialogReply {
 public:
  using Deliver = std::function<void(std::optional<DialogAnswer>)>;

  explicit DialogReply(Deliver deliver) : deliver_(std::move(deliver)) {}
  DialogReply(DialogReply&& other) noexcept;
  DialogReply& operator=(DialogReply&&) = delete;
  DialogReply(const DialogReply&) = delete;
  DialogReply& operator=(const DialogReply&) = delete;
  ~DialogReply();

  void answer(DialogAnswer answer);

 private:
  Deliver deliver_;  // empty once delivered or moved from
};

// The desktop's dialogs. Called on the main thread only; each call shows one dialog for the
// main window (without an owner when there is no window) and returns at once.
class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;
  virtual void show_save(const SaveDialogOptions& options, DialogReply reply) = 0;
  virtual void show_open(const OpenDialogOptions& options, DialogReply reply) = 0;
};

// The command's side: shows a dialog and answers what it answered, or "channel closed".
// Blocks the calling thread until then, so never call it on the main thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::expected<DialogAnswer, std::string> save(const SaveDialogOptions& options) = 0;
  virtual std::expected<DialogAnswer, std::string> open(const OpenDialogOptions& options) = 0;
};

// Runs a function on the main thread later; callable from any thread. If the function is
// destroyed without having run (the loop is gone), the dialog counts as gone: "channel closed".
using PostToMain = std::function<void(std::function<void()>)>;

// Shows the dialogs of `native` on the main thread through `post`, and waits on the calling
// worker for the answer. `native` must outlive every dialog shown through this object.
class MainThreadDialogs final : public Dialogs {
 public:
  MainThreadDialogs(NativeDialogs& native, PostToMain post)
      : native_(native), post_(std::move(post)) {}

  std::expected<DialogAnswer, std::string> save(const SaveDialogOptions& options) override;
  std::expected<DialogAnswer, std::string> open(const OpenDialogOptions& options) override;

 private:
  NativeDialogs& native_;
  PostToMain post_;
};

}  // namespace qelvo::documents
