#include "host/call_texts.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace qelvo {
namespace {

// How many bytes of `high` are set, where only each byte's top bit may be. (std::popcount is a
// library call on the baseline x86-64 the program is built for, and this runs once per eight
// bytes of a household's text.)
constexpr std::uint64_t count_top_bits(std::uint64_t high) {
  return ((high >> 7) * 0x0101010101010101ULL) >> 56;
}

// Where the page's (UTF-16) positions stand in a UTF-8 text: a cursor that moves forward,
// counting code units as it passes the bytes (one for each character, two for one of four
// bytes).
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Moves to UTF-16 position `target`; false when it lies beyond the text or inside a
  // character.
  bool move_to(std::uint64_t target) {
    if (target < units_) {
      byte_ = 0;
      units_ = 0;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
    // Eight bytes at a time while they cannot pass the target (eight bytes count at most nine
    // units: a four-byte character that starts in their last byte counts two).
    while (units_ + 9 <= target && byte_ + 8 <= text_.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, data + byte_, 8);
      constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
      // A continuation byte is 10xxxxxx; a four-byte lead is 11110xxx.
      const std::uint64_t continuation = word & ~(word << 1) & kHigh;
      const std::uint64_t four = word & (word << 1) & (word << 2) & (word << 3) & kHigh;
      units_ += 8 - count_top_bits(continuation) + count_top_bits(four);
      byte_ += 8;
    }
    while (units_ < target && byte_ < text_.size()) {
      const unsigned char c = data[byte_++];
      if ((c & 0xC0) != 0x80) units_ += c >= 0xF0 ? 2 : 1;
    }
    // Past the last character's continuation bytes, to the start of the next character.
    while (byte_ < text_.size() && (data[byte_] & 0xC0) == 0x80) ++byte_;
    return units_ == target;
  }

  std::size_t byte() const { return byte_; }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  std::uint64_t units_ = 0;
};

std::optional<std::uint64_t> read_number(std::string_view& text, char end) {
  std::uint64_t value = 0;
  const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || ptr == text.data() || ptr == text.data() + text.size() ||
      *ptr != end) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(ptr - text.data()) + 1);
  return value;
}

struct Piece {
  bool copy = false;
  std::uint64_t from = 0;  // a copy's UTF-16 range in the base, or a literal's count
  std::uint64_t to = 0;
};

}  // namespace

std::optional<std::uint64_t> call_text_number(std::string_view header) {
  if (header.empty() || header.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  const auto [ptr, error] = std::from_chars(header.data(), header.data() + header.size(), value);
  if (error != std::errc() || ptr != header.data() + header.size()) return std::nullopt;
  return value;
}

std::optional<PatchedText> apply_call_patch(std::string_view base, std::string_view body) {
  const auto count = read_number(body, ' ');
  const auto length = read_number(body, '\n');
  if (!count || !length || *count > body.size()) return std::nullopt;
  std::vector<Piece> pieces;
  pieces.reserve(*count);
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (body.empty()) return std::nullopt;
    const char kind = body.front();
    body.remove_prefix(1);
    Piece piece;
    if (kind == 'c') {
      const auto from = read_number(body, ' ');
      const auto to = from ? read_number(body, '\n') : std::nullopt;
      if (!to || *from > *to) return std::nullopt;
      piece = {true, *from, *to};
    } else if (kind == 't') {
      const auto units = read_number(body, '\n');
      if (!units) return std::nullopt;
      piece = {false, *units, 0};
    } else {
      return std::nullopt;
    }
    pieces.push_back(piece);
  }

  PatchedText patched;
  std::string& out = patched.text;
  out.reserve(base.size() + body.size());
  Cursor in_base(base);
  Cursor in_literals(body);
  std::uint64_t literal_units = 0;
  std::uint64_t units = 0;
  for (const Piece& piece : pieces) {
    if (piece.copy) {
      if (!in_base.move_to(piece.from)) return std::nullopt;
      const std::size_t from = in_base.byte();
      if (!in_base.move_to(piece.to)) return std::nullopt;
      const std::size_t length = in_base.byte() - from;
      if (length > 0) patched.copies.push_back({out.size(), from, length});
      out.append(base.substr(from, length));
      units += piece.to - piece.from;
    } else {
      const std::size_t from = in_literals.byte();
      literal_units += piece.from;
      if (!in_literals.move_to(literal_units)) return std::nullopt;
      out.append(body.substr(from, in_literals.byte() - from));
      units += piece.from;
    }
  }
  if (in_literals.byte() != body.size() || units != *length) return std::nullopt;
  return patched;
}

std::optional<CallText> CallTexts::arguments(std::string_view window,
                                             std::optional<std::uint64_t> keep,
                                             std::optional<std::uint64_t> base, std::string body) {
  CallText call;
  if (base) {
    const auto kept = kept_.find(window);
    if (kept == kept_.end() || kept->second.number != *base) return std::nullopt;
    auto applied = apply_call_patch(*kept->second.text, body);
    if (!applied) return std::nullopt;
    call.text = std::make_shared<const std::string>(std::move(applied->text));
    call.copies = std::move(applied->copies);
    if (kept->second.slot) call.base_note = kept->second.slot->get();
  } else {
    call.text = std::make_shared<const std::string>(std::move(body));
  }
  if (keep) {
    call.note_slot = std::make_shared<TextNoteSlot>();
    this->keep(window, *keep, call.text, call.note_slot);
  }
  return call;
}

void CallTexts::keep(std::string_view window, std::uint64_t number,
                     std::shared_ptr<const std::string> text, std::shared_ptr<TextNoteSlot> slot) {
  Kept& kept = kept_[std::string(window)];
  kept.number = number;
  kept.text = std::move(text);
  kept.slot = std::move(slot);
}

}  // namespace qelvo
