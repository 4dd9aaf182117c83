// The desktop's print step against a real WebKit web view (under Xvfb): real printing, the
// outcome when the view goes away, and the scripted engine of the test mode.
#include "desktop/print_to_pdf.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/files.h"
#include "testing/test_folder.h"

namespace qelvo::desktop {
namespace {

using testing::read_file;

constexpr const char* kPage =
    "<html dir='rtl'><body style='background:#2a7f62;color:white'>"
    "<h1>تقرير الأسرة</h1></body></html>";

// Runs the main loop until `done` holds; a test that waits longer than a minute fails.
template <class Done>
bool run_until(Done done) {
  // Set by the guard timeout once a minute has passed.
  bool timed_out = false;
  const guint guard = g_timeout_add_seconds(
      60,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  // A guard that fired has removed itself; otherwise it goes here, so it cannot write to timed_out
  // after this returns.
  if (!timed_out) g_source_remove(guard);
  return !timed_out;
}

// Lets the main loop run what is already due, so that late signals would show.
void drain() {
  // Non-blocking: stops once an iteration dispatched nothing.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class PrintToPdfTest : public ::testing::Test {
 protected:
  // Every test needs a display (Xvfb); without one the suite fails at start.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override { open_window(); }

  void TearDown() override {
    // close_window may have destroyed the window already.
    if (window_) gtk_widget_destroy(window_);
    // Runs what is still due, so nothing from this test reaches the next.
    drain();
  }

  void open_window() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    bool loaded = false;
    const gulong handler =
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                           if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                         }),
                         &loaded);
    webkit_web_view_load_html(view_, kPage, "about:blank");
    gtk_widget_show_all(window_);
    // Each test starts printing only once its page has loaded.
    ASSERT_TRUE(run_until([&] { return loaded; }));
    // `loaded` is a local, so the handler must go before this returns.
    g_signal_handler_disconnect(view_, handler);
  }

  void close_window() {
    // The view goes with its window and fires its destroy; view_ is cleared so the printer's view
    // finder returns nullptr afterwards.
    gtk_widget_destroy(std::exchange(window_, nullptr));
    view_ = nullptr;
  }

  // A new temporary file in the folder, closed, as the export hands it over, and the outcomes
  // its slot delivers.
  struct Pending {
    pdf::PrintJob job;
    // Copied because the job is moved into the printer.
    std::string path;
    std::shared_ptr<files::OwnedTempFile> file;  // the export's own share
    // One entry per delivery, so its size counts outcomes: a size of one means exactly once.
    std::shared_ptr<std::vector<std::optional<pdf::PrintOutcome>>> delivered;
  };
  Pending request() {
    auto created = files::create_owned_temp_file(folder_ + "/out.pdf", ".pdf");
    EXPECT_TRUE(created) << created.error();
    // The handle is closed so that printing writes the file by its path, as in the export.
    created->close_handle();
    auto file = std::make_shared<files::OwnedTempFile>(std::move(*created));
    auto delivered = std::make_shared<std::vector<std::optional<pdf::PrintOutcome>>>();
    std::string path = file->path();
    auto slot =
        std::make_shared<pdf::OutcomeSlot>([delivered](std::optional<pdf::PrintOutcome> outcome) {
          delivered->push_back(std::move(outcome));
        });
    return {pdf::PrintJob{file, std::move(slot)}, std::move(path), file, delivered};
  }

  std::unique_ptr<pdf::PrintScript> script(const std::string& lines) {
    std::ofstream(folder_ + "/script", std::ios::binary) << lines;
    return std::make_unique<pdf::PrintScript>(folder_ + "/script");
  }

  PdfPrinter printer_for_view(std::unique_ptr<pdf::PrintScript> script = nullptr) {
    // The lambda reads view_ on each call, so after close_window later requests find no view.
    return PdfPrinter([this] { return view_; }, std::move(script));
  }

  testing::TestFolder temp_;
  // Declared after temp_, so temp_ exists when folder_ is taken from it.
  const std::string folder_ = temp_.path();
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

TEST_F(PrintToPdfTest, PrintsThePageIntoThePdfFile) {
  PdfPrinter printer = printer_for_view();
  Pending pending = request();
  auto delivered = pending.delivered;
  printer.print_page_to_pdf(std::move(pending.job));
  // Nothing arrives within the call; the outcome comes from the main loop.
  EXPECT_TRUE(delivered->empty());
  ASSERT_TRUE(run_until([&] { return !delivered->empty(); }));
  drain();  // WebKit's `finished` follows a `failed`: still one outcome
  ASSERT_EQ(delivered->size(), 1u);
  EXPECT_EQ(delivered->front(), std::optional<pdf::PrintOutcome>(pdf::PrintOutcome()));
  // The file begins with the PDF header, so WebKit wrote a PDF into it.
  EXPECT_TRUE(read_file(pending.path).starts_with("%PDF-"));
}

TEST_F(PrintToPdfTest, APrintThatFailsAnswersWebKitsErrorOnce) {
  PdfPrinter printer = printer_for_view();
  Pending pending = request();
  auto delivered = pending.delivered;
  // Nowhere to write: the folder of the temporary file has gone.
  std::filesystem::remove_all(folder_);
  printer.print_page_to_pdf(std::move(pending.job));
  ASSERT_TRUE(run_until([&] { return !delivered->empty(); }));
  drain();
  ASSERT_EQ(delivered->size(), 1u);
  ASSERT_TRUE(delivered->front());
  // An outcome is delivered and it is an error.
  ASSERT_FALSE(*delivered->front());
  // WebKit's message and its code, 599: WEBKIT_PRINT_ERROR_GENERAL.
  EXPECT_EQ(delivered->front()->error(), "Error opening file \u201C" + pending.path +
                                             "\u201D: No such file or directory (0x00000257)");
}

TEST_F(PrintToPdfTest, AViewThatGoesAwayWhilePrintingAnswersChannelClosedOnce) {
  PdfPrinter printer = printer_for_view();
  Pending pending = request();
  auto delivered = pending.delivered;
  printer.print_page_to_pdf(std::move(pending.job));
  // The view goes right after printing started, before WebKit has reported.
  close_window();
  ASSERT_TRUE(run_until([&] { return !delivered->empty(); }));
  drain();
  ASSERT_EQ(delivered->size(), 1u);
  EXPECT_EQ(delivered->front(),
            std::optional<pdf::PrintOutcome>(std::unexpected("channel closed")));
}

TEST_F(PrintToPdfTest, AWindowWithoutViewAnswersAtOnce) {
  close_window();
  PdfPrinter printer = printer_for_view();
  Pending pending = request();
  auto delivered = pending.delivered;
  printer.print_page_to_pdf(std::move(pending.job));
  // No main loop has run: the answer came within print_page_to_pdf.
  ASSERT_EQ(delivered->size(), 1u);
  EXPECT_EQ(delivered->front(),
            std::optional<pdf::PrintOutcome>(std::unexpected(std::string(kNoWebView))));
}

TEST_F(PrintToPdfTest, ScriptedRequestsReportLaterFromTheMainLoop) {
  struct Case {
    std::string line;
    std::optional<pdf::PrintOutcome> outcome;
    std::optional<std::string> content;  // the printed file afterwards
  };
  const std::vector<Case> cases = {
      {"write %PDF-1.7 scripted", pdf::PrintOutcome(), "%PDF-1.7 scripted"},
      {"write %PDF", pdf::PrintOutcome(), "%PDF"},
      {"fail 0x80070005 Access is denied.",
       pdf::PrintOutcome(std::unexpected("Access is denied. (0x80070005)")), ""},
      {"unsuccessful", pdf::PrintOutcome(std::unexpected("WebKit PDF printing failed")), ""},
      {"drop", std::nullopt, std::nullopt},
      {"gone", pdf::PrintOutcome(std::unexpected(std::string(kNoWebView))), std::nullopt},
      {"print", pdf::PrintOutcome(), std::nullopt},
  };
  std::string lines;
  // One script line per case, taken in order by the requests below.
  for (const Case& c : cases) lines += c.line + "\n";
  PdfPrinter printer = printer_for_view(script(lines));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Pending pending = request();
    auto delivered = pending.delivered;
    const std::string path = pending.path;
    printer.print_page_to_pdf(std::move(pending.job));
    // Drop and gone answer within the call; the others only from the main loop.
    const bool reports_later = c.line.starts_with("write") || c.line.starts_with("fail") ||
                               c.line == "unsuccessful" || c.line == "print";
    EXPECT_EQ(delivered->empty(), reports_later);
    // For drop and gone this already holds, so no loop runs.
    ASSERT_TRUE(run_until([&] { return !delivered->empty(); }));
    // Fail and unsuccessful leave the file as created, empty.
    if (c.content) {
      EXPECT_EQ(read_file(path), *c.content);
    }
    // Real printing's bytes vary, so only the header is checked.
    if (c.line == "print") {
      EXPECT_TRUE(read_file(path).starts_with("%PDF-"));
    }
    drain();
    ASSERT_EQ(delivered->size(), 1u);
    EXPECT_EQ(delivered->front(), c.outcome);
  }
}

TEST_F(PrintToPdfTest, AScriptedRequestThatNeverReportsEndsWithTheViewOrThePrinter) {
  // Held by pointer so the printer can be destroyed in the middle of the test.
  auto printer = std::make_unique<PdfPrinter>([this] { return view_; }, script("never\nnever\n"));
  Pending first = request();
  Pending second = request();
  auto first_delivered = first.delivered;
  auto second_delivered = second.delivered;
  printer->print_page_to_pdf(std::move(first.job));
  drain();
  EXPECT_TRUE(first_delivered->empty());
  // The test lets go of its own share of the file.
  first.file.reset();
  EXPECT_TRUE(std::filesystem::exists(first.path));  // the printer still holds a share
  // The destructor answers the never request still pending.
  printer.reset();
  ASSERT_EQ(first_delivered->size(), 1u);
  EXPECT_EQ(first_delivered->front(),
            std::optional<pdf::PrintOutcome>(std::unexpected("channel closed")));
  EXPECT_FALSE(std::filesystem::exists(first.path));  // the last share went with the printer

  PdfPrinter again = printer_for_view(script("never\n"));
  again.print_page_to_pdf(std::move(second.job));
  second.file.reset();
  // The never line schedules nothing, so running the loop delivers no outcome.
  drain();
  EXPECT_TRUE(second_delivered->empty());
  // Destroying the window ends the request within this call, through the view's destroy signal,
  // without running the loop.
  close_window();
  ASSERT_EQ(second_delivered->size(), 1u);
  EXPECT_EQ(second_delivered->front(),
            std::optional<pdf::PrintOutcome>(std::unexpected("channel closed")));
  // The request was the file's last share, so ending it removed the file.
  EXPECT_FALSE(std::filesystem::exists(second.path));
}

}  // namespace
}  // namespace qelvo::desktop
