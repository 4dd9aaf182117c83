// The texts of a window's calls that the page script asked the host to keep, so that its next
// long call need only send what changed. A household's save is tens of megabytes of which one
// save to the next changes a few hundred bytes, and taking that whole text across from the web
// view costs more than anything the host does with it.
//
// A call may carry two numbers from the page script: "keep" (the host keeps the call's
// arguments text under it, in place of the window's last kept text) and "base" (the body is a
// patch on the text kept under that number). A call may instead ask for its answer's text to be
// kept ("keep answer": the household's load, whose answer holds the text of the data that the
// page's first save sends again). A patch is a table and the literal texts:
//   "<pieces> <length>\n", then one line per piece, "c<from> <to>" (the base's text from UTF-16
//   position <from> up to <to>) or "t<count>" (the next <count> UTF-16 code units of the
//   literals), then the literals, one after the other;
// <length> is the whole text's length in UTF-16 code units, as the page counts it. Positions
// and counts are the page's (UTF-16); the texts here are UTF-8.
//
// A kept text has a slot for the note of the command that read it (commands/call_text.h); a
// patch on it hands that note on, with the byte stretches the new text copies from it.
// The whole route of a save, page to store, one line per hop: the README's layout section.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/call_text.h"

namespace qelvo {

// The failure answered when a patch cannot be applied (no text kept under its base, or a table
// that does not fit it): the page script then sends the whole text.
inline constexpr std::string_view kBaseTextGone = "BASE_TEXT_GONE";

// A patch's text, and the stretches of it that are copies of the base (bytes, in order).
struct PatchedText {
  std::string text;
  std::vector<TextCopy> copies;
};

// `base` with the patch `body` applied, or nothing when the body is not a patch that fits it.
std::optional<PatchedText> apply_call_patch(std::string_view base, std::string_view body);

// The kept texts of every window. Main thread only.
class CallTexts {
 public:
  // The call's arguments: `body` itself, or, with a `base`, the text its patch describes, with
  // the note left on the base and the stretches copied from it (nothing when the patch does not
  // apply: kBaseTextGone). With a `keep`, the text is then kept for `window` under that number,
  // and the call carries the slot for the note on it.
  std::optional<CallText> arguments(std::string_view window, std::optional<std::uint64_t> keep,
                                    std::optional<std::uint64_t> base, std::string body);

  // Keeps `text` for `window` under `number`, in place of the window's last kept text, with the
  // slot of its note (none: a text nobody notes).
  void keep(std::string_view window, std::uint64_t number, std::shared_ptr<const std::string> text,
            std::shared_ptr<TextNoteSlot> slot = nullptr);

  // Forgets a window's text (its page went away).
  void forget(std::string_view window) { kept_.erase(std::string(window)); }

 private:
  struct Kept {
    std::uint64_t number = 0;
    std::shared_ptr<const std::string> text;
    std::shared_ptr<TextNoteSlot> slot;
  };
  std::map<std::string, Kept, std::less<>> kept_;
};

// A header's number ("keep", "base"): decimal digits only, else nothing.
std::optional<std::uint64_t> call_text_number(std::string_view header);

}  // namespace qelvo
