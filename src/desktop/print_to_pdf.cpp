/*
 * Sends a web view's current page through WebKit's print operation into a PDF file, or, with a
 * script, acts out each request's scripted line instead, and puts one outcome into each job's
 * slot. Each request lives as a Request in Impl's list from print_page_to_pdf until Impl::end.
 * Every path reaches end: WebKit's failed or finished, the view's destroy, the scripted idle
 * report, an immediate scripted answer, or the printer's destructor. end disconnects every signal
 * and idle that points at the request before erasing it, so no later callback reaches a freed
 * Request.
 */
#include "desktop/print_to_pdf.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <list>
#include <optional>
#include <string>
#include <utility>

#include "desktop/gobject_ref.h"
#include "documents/dialogs.h"

namespace qelvo::desktop {

namespace {

// One request from its start until its outcome. It holds the request's shares of the temporary
// file and of the outcome slot; ending it lets them go.
struct Request {
  // The owner whose end() each callback calls to finish this request.
  PdfPrinter::Impl* printer = nullptr;
  // Holds the request's shares of the temporary file and of the outcome slot; they go when end
  // erases the request.
  pdf::PrintJob job;
  WebKitWebView* view = nullptr;  // watched for its end, not owned
  // Handler ids stay 0 while not connected, and end disconnects only what was connected.
  gulong view_destroyed = 0;
  GObjectRef<WebKitPrintOperation> operation;  // while WebKit prints
  gulong failed = 0;
  gulong finished = 0;
  guint report = 0;  // the scripted report waiting in the main loop
  // The outcome that on_scripted_report puts into the slot for the write, fail and unsuccessful
  // lines.
  pdf::PrintCompletion scripted;
};

// WebKit's code becomes the error's number: 599, its general print error, shows as 0x00000257 in
// the test's message.
pdf::PrintError error_of(const GError* error) {
  return pdf::PrintError{static_cast<std::uint32_t>(error->code), error->message};
}

// The scripted engine writes what the web view would have: the temporary file's whole content.
// A failure here only makes the later check fail, which is what a test of it looks at.
void write_whole(const std::string& path, std::string_view bytes) {
  // No O_CREAT: the temporary file must already exist, as the export hands it over.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  // A partial write carries on from where it stopped; an error or a zero count ends the loop and
  // leaves the file short.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace

struct PdfPrinter::Impl {
  std::function<WebKitWebView*()> view;
  std::unique_ptr<pdf::PrintScript> script;
  // A list, so each Request keeps its address while others are added or erased; the signal
  // handlers and the idle hold raw pointers to it.
  std::list<std::unique_ptr<Request>> requests;

  // Ends a request: puts its outcome (or none: "channel closed"), stops listening to WebKit
  // and the view, and lets go of the request's shares.
  void end(Request* request, std::optional<pdf::PrintOutcome> outcome) {
    // Put first, while the request still holds its share of the slot.
    if (outcome) request->job.slot->put(std::move(*outcome));
    // A pending scripted report must not fire after the request is gone.
    if (request->report != 0) g_source_remove(request->report);
    if (request->operation) {
      // Disconnecting before the reset keeps WebKit's finished, which follows failed, from
      // reaching a freed request: this is why only the first signal counts.
      g_signal_handler_disconnect(request->operation.get(), request->failed);
      g_signal_handler_disconnect(request->operation.get(), request->finished);
      request->operation.reset();
    }
    if (request->view_destroyed != 0) {
      g_signal_handler_disconnect(request->view, request->view_destroyed);
    }
    // Erasing destroys the Request, so no caller may touch it after end returns.
    requests.remove_if([request](const auto& held) { return held.get() == request; });
  }

  void print_for_real(Request* request);
  void print_as_scripted(Request* request, pdf::ScriptedPrint print);
};

namespace {

void on_view_destroyed(GtkWidget*, gpointer data) {
  auto* request = static_cast<Request*>(data);
  // The view's destroy comes before WebKit would report success with an empty file, so the answer
  // here is channel closed.
  request->printer->end(request, std::unexpected(std::string(documents::kChannelClosed)));
}

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->printer->end(request, pdf::outcome_of({error_of(error), false}));
}

void on_finished(WebKitPrintOperation*, gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->printer->end(request, pdf::outcome_of({std::nullopt, true}));
}

gboolean on_scripted_report(gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->report = 0;  // this source ends with this call
  request->printer->end(request, pdf::outcome_of(request->scripted));
  return G_SOURCE_REMOVE;
}

}  // namespace

void PdfPrinter::Impl::print_for_real(Request* request) {
  g_autoptr(GError) error = nullptr;
  // The URI needs an absolute path; a path that cannot be turned into one ends the request at once
  // with GLib's error.
  g_autofree gchar* uri = g_filename_to_uri(request->job.path().c_str(), nullptr, &error);
  if (!uri) {
    end(request, pdf::outcome_of({error_of(error), false}));
    return;
  }

  g_autoptr(GtkPaperSize) a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  // Looked up in GTK's own translation domain, because GTK names its print-to-file printer in the
  // user's language.
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set_paper_size(settings, a4);
  gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);
  g_autoptr(GtkPageSetup) page = gtk_page_setup_new();
  gtk_page_setup_set_paper_size_and_default_margins(page, a4);
  gtk_page_setup_set_orientation(page, GTK_PAGE_ORIENTATION_PORTRAIT);

  // Set on the view's settings, so it stays in force for later prints of the same view too.
  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(request->view), TRUE);
  request->operation.reset(webkit_print_operation_new(request->view));
  WebKitPrintOperation* operation = request->operation.get();
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, page);
  // Both ids are kept so that end can disconnect them.
  request->failed = g_signal_connect(operation, "failed", G_CALLBACK(&on_failed), request);
  request->finished = g_signal_connect(operation, "finished", G_CALLBACK(&on_finished), request);
  // Returns at once; the outcome arrives later through failed, finished or the view's destroy.
  webkit_print_operation_print(operation);
}

void PdfPrinter::Impl::print_as_scripted(Request* request, pdf::ScriptedPrint print) {
  using Kind = pdf::ScriptedPrint::Kind;
  switch (print.kind) {
    case Kind::kPrint:
      // The print line prints for real and reports through WebKit's signals.
      print_for_real(request);
      return;
    case Kind::kWrite:
      // The file is filled here, but success is reported only from the idle, later, as WebKit
      // does.
      write_whole(request->job.path(), print.bytes);
      request->scripted = {std::nullopt, true};
      break;
    case Kind::kFail:
      request->scripted = {std::move(print.error), false};
      break;
    case Kind::kUnsuccessful:
      request->scripted = {std::nullopt, false};
      break;
    // No report is scheduled; the view's destroy or the printer's destructor ends it with channel
    // closed.
    case Kind::kNever:
      return;  // until the view goes away
    case Kind::kDrop:
      // Ends with no outcome put into the slot; the test's drop case then sees the slot deliver
      // none.
      end(request, std::nullopt);
      return;
    case Kind::kGone:
      end(request, std::unexpected(std::string(kNoWebView)));
      return;
  }
  // Write, fail and unsuccessful report from the main loop, never within print_page_to_pdf.
  request->report = g_idle_add(&on_scripted_report, request);
}

PdfPrinter::PdfPrinter(std::function<WebKitWebView*()> view,
                       std::unique_ptr<pdf::PrintScript> script)
    : impl_(std::make_unique<Impl>()) {
  impl_->view = std::move(view);
  impl_->script = std::move(script);
}

PdfPrinter::~PdfPrinter() {
  // Each end erases the request it is given, so taking the front until the list is empty ends
  // every request once.
  while (!impl_->requests.empty()) {
    impl_->end(impl_->requests.front().get(),
               std::unexpected(std::string(documents::kChannelClosed)));
  }
}

void PdfPrinter::print_page_to_pdf(pdf::PrintJob job) {
  WebKitWebView* view = impl_->view ? impl_->view() : nullptr;
  if (!view) {
    // No request is made: the slot answers within this call.
    job.slot->put(std::unexpected(std::string(kNoWebView)));
    return;
  }
  auto& request = *impl_->requests.emplace_back(std::make_unique<Request>());
  request.printer = impl_.get();
  request.job = std::move(job);
  request.view = view;
  // Connected before printing starts, so a view destroyed during the print reaches end.
  request.view_destroyed =
      g_signal_connect(view, "destroy", G_CALLBACK(&on_view_destroyed), &request);
  if (impl_->script) {
    // Each request takes the script's next line, in order, given the file it prints into.
    impl_->print_as_scripted(&request, impl_->script->next(request.job.path()));
  } else {
    impl_->print_for_real(&request);
  }
}

}  // namespace qelvo::desktop
