// PDF export: the web view prints the calling window's page into a temporary file beside the
// chosen target, the file is checked to be a PDF and moved over the target whole. The bodies of
// the commands `export_pdf` and `print_document`.
//
// - `export_pdf` runs on a worker thread. Its save dialog and the print step run on the main
//   thread and are awaited; the check and the move run on the calling worker again.
// - The print step is a seam (`PrintPageToPdf`): the desktop gives WebKit's print-to-file
//   (desktop/print_to_pdf.h), tests give their own.
// - The print step answers through a one-shot `OutcomeSlot`: the first outcome put in counts,
//   any later one is dropped, and a slot let go without an outcome answers "channel closed".
// - The temporary file (".qelvo-owned-" + 6 letters or digits + ".pdf") is shared by the
//   command and the print step; it is deleted when the last of them lets go, unless it has been
//   moved into place by then. Every failure after its creation leaves no such file behind.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "documents/dialogs.h"
#include "files/files.h"
#include "platform/file_system.h"

namespace qelvo::pdf {

// Failure texts of the export.
inline constexpr std::string_view kUrlTargetRefused =
    "حفظ PDF المباشر غير متاح هنا؛ استخدم زر الطباعة.";
inline constexpr std::string_view kPrintDocumentRefused =
    "الطباعة النظامية المباشرة متاحة في نسخة أندرويد فقط.";
inline constexpr std::string_view kPrintingFailed = "WebKit PDF printing failed";
inline constexpr std::string_view kNoPdfHeader = "WebKit did not produce a valid PDF header";

// Success, or the failure text.
using PrintOutcome = std::expected<void, std::string>;

// The one-shot way back from the print step to the waiting command. `put` delivers the first
// outcome and drops every later one; letting the slot go without an outcome delivers
// std::nullopt ("channel closed"). Safe to use from any thread; hold it in a std::shared_ptr
// to share it between the print step and its completion handler.
class OutcomeSlot {
 public:
  using Deliver = std::function<void(std::optional<PrintOutcome>)>;

  explicit OutcomeSlot(Deliver deliver) : deliver_(std::move(deliver)) {}
  OutcomeSlot(const OutcomeSlot&) = delete;
  OutcomeSlot& operator=(const OutcomeSlot&) = delete;
  ~OutcomeSlot();

  void put(PrintOutcome outcome);

 private:
  std::mutex mutex_;
  Deliver deliver_;  // guarded by mutex_; empty once delivered
};

// One print request, as the print step receives it: where to print, and the way back. Each
// copy holds a share of the temporary file and of the slot; let every copy go once the outcome
// is put (or, to answer "channel closed", without putting one).
struct PrintJob {
  std::shared_ptr<files::OwnedTempFile> file;
  std::shared_ptr<OutcomeSlot> slot;

  const std::string& path() const { return file->path(); }
};

// Runs on the main thread: starts printing the calling window's page into `job.path()`,
// replacing the empty file there, and puts the outcome into `job.slot` when printing is done
// (or at once, when it cannot start). Returns without waiting.
using PrintPageToPdf = std::function<void(PrintJob job)>;

// What a print engine reports when it is done: the error it met (its message and code), if
// any, and whether it says it succeeded.
struct PrintError {
  std::uint32_t code = 0;
  std::string message;
  friend bool operator==(const PrintError&, const PrintError&) = default;
};
struct PrintCompletion {
  std::optional<PrintError> error;
  bool success = false;
};

// An error: its message, a blank and the code in parentheses as "0x" and eight upper-case
// hexadecimal digits ("Printer not found (0x00000002)"); no error but no success:
// kPrintingFailed; otherwise success.
PrintOutcome outcome_of(const PrintCompletion& completion);

// Reads the printed file whole; it must begin with "%PDF-" (else kNoPdfHeader; nothing more of
// it is examined). Then flushes it to the disk. Answers the bytes read; read and flush failures
// are the system's text.
std::expected<std::string, std::string> check_pdf_output(platform::FileSystem& fs,
                                                         const std::string& path);

struct ExportServices {
  documents::Dialogs& dialogs;
  platform::FileSystem& fs;
  // Runs a function on the main thread later. A function destroyed without having run counts
  // as a print step that never answered: "channel closed".
  documents::PostToMain post_to_main;
  PrintPageToPdf print_page_to_pdf;
};

// `export_pdf` {defaultName}, on a worker thread:
// 1. documents::pick_save_target(defaultName, "pdf"): its failures unchanged; cancelled answers
//    std::nullopt (null); an address fails with kUrlTargetRefused.
// 2. A ".pdf" temporary file in the target's folder, its descriptor closed at once.
// 3. The print step on the main thread, awaited without a time limit: its failure text
//    unchanged, "channel closed" when it let the slot go without an outcome.
// 4. check_pdf_output, then the move over the target (replacing a file the user agreed to
//    replace; never one whose name got its extension after the dialog), then the target read
//    back and compared. A failure before the move leaves the target as it was.
// Answers the target's full path (bytes that are not UTF-8 become U+FFFD).
std::expected<std::optional<std::string>, std::string> export_pdf(const ExportServices& services,
                                                                  std::string_view default_name);

// `print_document`: direct printing without the print dialog is not offered here; always fails
// with kPrintDocumentRefused and does nothing else.
std::expected<void, std::string> print_document();

}  // namespace qelvo::pdf
