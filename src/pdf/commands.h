// The PDF commands: `export_pdf` and `print_document`, task commands.
#pragma once

#include <optional>

#include "commands/router.h"
#include "pdf/pdf.h"

namespace qelvo::pdf {

// `export_pdf` is added only when the program has its dialogs and print step (`services`).
void add_commands(CommandRouter& router, std::optional<ExportServices> services);

}  // namespace qelvo::pdf
