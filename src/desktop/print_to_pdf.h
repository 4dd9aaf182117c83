// The print step of the PDF export on the desktop: the web view prints its current page, with
// the page's print styles, into a PDF file through GTK's print-to-file printer.
//
// - Page: A4 portrait (210 x 297 mm, GTK's default margins for A4), backgrounds printed. WebKit
//   adds no header or footer of its own (no date, title, address or page numbers).
// - The printer is the one GTK names "Print to File" in the user's language (the name is
//   translated), with the output file format "pdf" and the temporary file as output address.
// - Exactly one outcome per request: WebKit's `failed` is followed by `finished`, and only the
//   first counts; a web view that goes away while it prints answers "channel closed" (WebKit
//   would report success with an empty file); a request still running when the printer goes
//   away answers "channel closed" too.
// - A window without a web view answers kNoWebView at once.
// - In the test mode (QELVO_TEST_PRINT, pdf/scripted_print.h), each request does what its script
//   line says instead, reporting later from the main loop as WebKit does.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "pdf/pdf.h"
#include "pdf/scripted_print.h"

typedef struct _WebKitWebView WebKitWebView;

namespace qelvo::desktop {

inline constexpr std::string_view kNoWebView = "the window has no web view to print";

class PdfPrinter {
 public:
  // `view` finds the web view whose page prints, or nullptr when its window is gone. `script`
  // is the test mode's script, or nullptr to print for real.
  PdfPrinter(std::function<WebKitWebView*()> view, std::unique_ptr<pdf::PrintScript> script);
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;
  // Requests still running answer "channel closed".
  ~PdfPrinter();

  // Starts printing into `job.path()` and returns; the outcome goes into `job.slot` later (or at
  // once, when printing cannot start).
  void print_page_to_pdf(pdf::PrintJob job);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qelvo::desktop
