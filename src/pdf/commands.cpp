/*
 * Registers the PDF task commands: print_document on every call, export_pdf only when services are
 * given, which its handler copies and calls with defaultName.
 */
#include "pdf/commands.h"

namespace qelvo::pdf {

void add_commands(CommandRouter& router, std::optional<ExportServices> services) {
  router.add("print_document", Runs::kTask, Arguments{},
             [] { return to_answer(print_document()); });
  if (!services) return;
  router.add("export_pdf", Runs::kTask, Arguments{arg::text("defaultName")},
             [services = *services](const std::string& default_name) {
               return to_answer(export_pdf(services, default_name));
             });
}

}  // namespace qelvo::pdf
