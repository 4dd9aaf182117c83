/*
 * Turns the print test script into instructions: `PrintScript::next` takes the request's line from
 * the answer script, logging the request on the way, and `parse_print_script_line` maps that line
 * to a `ScriptedPrint`, with "drop" for any form it does not know.
 */
#include "pdf/scripted_print.h"

#include <charconv>
#include <optional>

#include "json/json.h"

namespace qelvo::pdf {

namespace {

// "<code> <message>", the code in decimal or as "0x" and hexadecimal digits.
std::optional<PrintError> parse_error(std::string_view text) {
  // With no blank, the whole text is the code and the message stays empty ("fail 2").
  const std::size_t blank = text.find(' ');
  std::string_view code = text.substr(0, blank);
  int base = 10;
  if (code.starts_with("0x") || code.starts_with("0X")) {
    code.remove_prefix(2);
    base = 16;
  }
  PrintError error;
  // The code is a 32-bit unsigned value, so a code that is too large ("99999999999") or signed
  // fails here.
  const auto [end, failed] =
      std::from_chars(code.data(), code.data() + code.size(), error.code, base);
  // An empty code ("0x" alone) and characters left after the digits ("5x") are refused as well;
  // the caller then answers "drop".
  if (code.empty() || failed != std::errc() || end != code.data() + code.size())
    return std::nullopt;
  if (blank != std::string_view::npos) error.message = std::string(text.substr(blank + 1));
  return error;
}

ScriptedPrint instruction(ScriptedPrint::Kind kind, std::string bytes = {}, PrintError error = {}) {
  return ScriptedPrint{kind, std::move(bytes), std::move(error)};
}

}  // namespace

ScriptedPrint parse_print_script_line(std::string_view line) {
  using Kind = ScriptedPrint::Kind;
  if (line == "print") return instruction(Kind::kPrint);
  if (line == "unsuccessful") return instruction(Kind::kUnsuccessful);
  if (line == "never") return instruction(Kind::kNever);
  if (line == "gone") return instruction(Kind::kGone);
  if (line == "write") return instruction(Kind::kWrite);
  if (line.starts_with("write ")) return instruction(Kind::kWrite, std::string(line.substr(6)));
  if (line.starts_with("fail ")) {
    if (auto error = parse_error(line.substr(5)))
      return instruction(Kind::kFail, {}, std::move(*error));
  }
  return instruction(Kind::kDrop);
}

ScriptedPrint PrintScript::next(std::string_view temp_path) {
  // The path is quoted as JSON, so quotes in it keep the log line valid; when no line is left, the
  // request is dropped.
  const std::optional<std::string> line = script_.next(R"("print":)" + json::quote(temp_path));
  if (!line) return instruction(ScriptedPrint::Kind::kDrop);
  return parse_print_script_line(*line);
}

std::unique_ptr<PrintScript> print_script_from_environment() {
  auto script = documents::test_switch(kTestPrintSwitch);
  if (!script) return nullptr;
  return std::make_unique<PrintScript>(std::move(*script));
}

}  // namespace qelvo::pdf
