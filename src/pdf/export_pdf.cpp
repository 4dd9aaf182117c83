#include <future>
#include <utility>

#include "documents/documents.h"
#include "pdf/pdf.h"
#include "text/utf8.h"

namespace qelvo::pdf {

OutcomeSlot::~OutcomeSlot() {
  if (deliver_) deliver_(std::nullopt);
}

void OutcomeSlot::put(PrintOutcome outcome) {
  Deliver deliver;
  {
    std::lock_guard hold(mutex_);
    deliver = std::exchange(deliver_, nullptr);
  }
  if (deliver) deliver(std::move(outcome));
}

PrintOutcome outcome_of(const PrintCompletion& completion) {
  if (completion.error) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = completion.error->message + " (0x";
    for (int shift = 28; shift >= 0; shift -= 4)
      text += kHex[(completion.error->code >> shift) & 0xF];
    text += ')';
    return std::unexpected(std::move(text));
  }
  if (!completion.success) return std::unexpected(std::string(kPrintingFailed));
  return {};
}

std::expected<std::string, std::string> check_pdf_output(platform::FileSystem& fs,
                                                         const std::string& path) {
  auto bytes = fs.read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error().text));
  if (!bytes->starts_with("%PDF-")) return std::unexpected(std::string(kNoPdfHeader));
  // The web view wrote the file without flushing it; it must be on the disk before it replaces
  // the user's file.
  if (auto synced = fs.sync_file(path); !synced) return std::unexpected(synced.error().text);
  return std::move(*bytes);
}

namespace {

// Hands the print step to the main thread and waits for its outcome. This thread keeps no share
// of the slot, so a print step that lets go of it unanswered ends the wait.
PrintOutcome print_and_wait(const ExportServices& services,
                            std::shared_ptr<files::OwnedTempFile> file) {
  auto promise = std::make_shared<std::promise<std::optional<PrintOutcome>>>();
  auto printed = promise->get_future();
  PrintJob job{std::move(file),
               std::make_shared<OutcomeSlot>([promise](std::optional<PrintOutcome> outcome) {
                 promise->set_value(std::move(outcome));
               })};
  services.post_to_main([print = services.print_page_to_pdf, job = std::move(job)]() mutable {
    print(std::exchange(job, {}));
  });
  std::optional<PrintOutcome> outcome = printed.get();
  if (!outcome) return std::unexpected(std::string(documents::kChannelClosed));
  return std::move(*outcome);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> export_pdf(const ExportServices& services,
                                                                  std::string_view default_name) {
  auto target = documents::pick_save_target(services.dialogs, default_name, "pdf");
  if (!target) return std::unexpected(std::move(target.error()));
  switch (target->kind) {
    case documents::SaveTarget::Kind::kCancelled:
      return std::nullopt;
    case documents::SaveTarget::Kind::kUrl:
      return std::unexpected(std::string(kUrlTargetRefused));
    case documents::SaveTarget::Kind::kPath:
      break;
  }

  // From here on, leaving by any path lets go of this share of the temporary file, which deletes
  // it once the print step has let go too, unless it has been moved into place.
  std::shared_ptr<files::OwnedTempFile> file;
  {
    auto created = files::create_owned_temp_file(services.fs, target->text, ".pdf");
    if (!created) return std::unexpected(std::move(created.error()));
    created->close_handle();
    file = std::make_shared<files::OwnedTempFile>(std::move(*created));
  }

  if (auto printed = print_and_wait(services, file); !printed) {
    return std::unexpected(std::move(printed.error()));
  }
  auto bytes = check_pdf_output(services.fs, file->path());
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // A name the dialog confirmed may be replaced; one whose extension was added afterwards was
  // never confirmed, so an existing file of that name fails the export instead of being lost.
  if (auto moved = files::move_into_place(services.fs, file->path(), target->text,
                                          !target->extension_added, files::FileMode::kDocument);
      !moved) {
    return std::unexpected(std::move(moved.error()));
  }
  if (auto verified = files::verify_file_contents(services.fs, target->text, *bytes); !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  return text::utf8_lossy(target->text);
}

std::expected<void, std::string> print_document() {
  return std::unexpected(std::string(kPrintDocumentRefused));
}

}  // namespace qelvo::pdf
