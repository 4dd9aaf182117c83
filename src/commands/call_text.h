// A call's arguments text, and what the host knows of how it was made.
//
// The page may send a long text as the pieces that make it from a text it sent before (the
// household's save: tens of megabytes, of which a few hundred bytes change from one save to the
// next; host/call_texts.h). The host then knows which stretches of the new text are copies of
// that earlier text. A command that ran on the earlier text may have left a note on it (what it
// found where), so that the next call need only read the stretches that are not copies. Every
// other command reads the text alone.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvo {

// What a command found in a text it read, for the calls made from that text later. Each command
// that leaves notes defines its own kind and recognises only its own.
class TextNote {
 public:
  virtual ~TextNote() = default;
};

// Where a command leaves its note on a text the host keeps. Written by the command (on a
// worker), read when the next call made from the text arrives (on the main thread).
class TextNoteSlot {
 public:
  void set(std::shared_ptr<const TextNote> note) {
    std::lock_guard lock(mutex_);
    note_ = std::move(note);
  }
  std::shared_ptr<const TextNote> get() const {
    std::lock_guard lock(mutex_);
    return note_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TextNote> note_;
};

// The bytes [at, at + length) of a text are the bytes [from, from + length) of the text it was
// made from.
struct TextCopy {
  std::size_t at = 0;
  std::size_t from = 0;
  std::size_t length = 0;
  friend bool operator==(const TextCopy&, const TextCopy&) = default;
};

struct CallText {
  CallText() : text(std::make_shared<const std::string>()) {}
  explicit CallText(std::string json)
      : text(std::make_shared<const std::string>(std::move(json))) {}
  explicit CallText(std::shared_ptr<const std::string> json) : text(std::move(json)) {}

  std::string_view json() const { return *text; }

  // The arguments' JSON text; never null. Shared with the host's kept copy, if any.
  std::shared_ptr<const std::string> text;
  // When the text was made from an earlier one: the note a command left on that one (null when
  // none did) and the stretches of this text that are copies of it, in order.
  std::shared_ptr<const TextNote> base_note;
  std::vector<TextCopy> copies;
  // Where the command may leave its note on the arguments' text, and on its answer's, when the
  // host keeps that text; null when it does not. A note goes with the text it was made from.
  std::shared_ptr<TextNoteSlot> note_slot;
  std::shared_ptr<TextNoteSlot> answer_note_slot;
};

}  // namespace qelvo
