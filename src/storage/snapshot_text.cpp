/*
 * Reads a save call's JSON text into a SaveText without parsing the collection items that the call
 * copies whole from an item noted on the base text. Reader walks the arguments object, the data
 * object and each collection array by hand, and parses every other value on its own under a
 * reduced depth limit. Each item becomes a Piece: either a copy matched to a base ItemMark through
 * the call's TextCopy list, or a ParsedItem that is queued and later parsed by parse_items. read()
 * then builds each collection's items and facts, plus a new SnapshotTextNote, from both kinds of
 * piece. Held keeps the text, the base note and the parsed items alive for the views that SaveText
 * hands out.
 */
#include "storage/snapshot_text.h"

#include <algorithm>
#include <utility>

#include "platform/parallel_runs.h"
#include "storage/row_texts.h"

namespace qelvo::storage {

void SnapshotTextNote::add(std::size_t collection, std::size_t start, std::size_t length,
                           std::string_view id, unsigned currency_bit) {
  // id_at is taken before the append, so the id occupies [id_at, id_at + id.size()) of ids_.
  // find's binary search needs the marks of a collection to be added in rising start order.
  marks_[collection].push_back({start, length, ids_.size(), id.size(), currency_bit});
  ids_.append(id);
}

const ItemMark* SnapshotTextNote::find(std::size_t collection, std::size_t start,
                                       std::size_t& hint) const {
  const std::vector<ItemMark>& marks = marks_[collection];
  // The hint is clamped, so a stale or past-the-end hint falls through to the search.
  auto at = marks.begin() + static_cast<std::ptrdiff_t>(std::min(hint, marks.size()));
  if (at == marks.end() || at->start != start) {
    // For example, with starts 10, 40 and 70 and a hint of 1, asking for 40 hits directly and
    // leaves the hint at 2. Asking for 55 lands on 70, which does not match, so the result is null
    // and the hint is left unchanged.
    at = std::lower_bound(marks.begin(), marks.end(), start,
                          [](const ItemMark& mark, std::size_t s) { return mark.start < s; });
    if (at == marks.end() || at->start != start) return nullptr;
  }
  // One past the match, so the next item asked for in order is checked without a search.
  hint = static_cast<std::size_t>(at - marks.begin()) + 1;
  return &*at;
}

namespace {

using ElementFacts = validation::SnapshotChecker::ElementFacts;

// The levels the reading walks itself: the arguments object, the data object, a collection's
// array. What lies within them is parsed on its own, with the nesting they take off the limit.
constexpr std::size_t kDepth = json::ParseOptions{}.max_depth;

// A collection item the text does not copy from a noted one, parsed on its own.
struct ParsedItem {
  std::size_t collection = 0;
  // This counts the copied pieces before it as well, so it matches the item's place in the whole
  // array.
  std::size_t index = 0;  // within the collection
  std::string_view text;
  json::Value value;
  ElementFacts facts;
  // Filled only when the parser reports the text as not canonical.
  std::string written;  // the written form, when the text is not it
  bool canonical = false;
  bool failed = false;
};

// Where one item of a collection stands: copied from a noted item, or parsed.
struct Piece {
  std::size_t start = 0;
  std::size_t length = 0;
  const ItemMark* mark = nullptr;
  // The place in Held::parsed.
  std::size_t parsed = 0;  // in Held::parsed, when there is no mark
};

// Only the four JSON blanks are accepted, so a text led by any other character, such as a form
// feed, is not read.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::optional<std::size_t> collection_index(std::string_view key) {
  for (std::size_t c = 0; c < kCollections.size(); ++c) {
    if (kCollections[c] == key) return c;
  }
  return std::nullopt;
}

}  // namespace

// Owns everything the SaveText views point into: the text, the base note whose ids_ back the ids
// of copied items, and the parsed items.
struct SaveText::Held {
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const SnapshotTextNote> base;
  std::vector<ParsedItem> parsed;
};

namespace {

class Reader {
 public:
  Reader(const CallText& call, std::shared_ptr<const SnapshotTextNote> base)
      : text_(*call.text), copies_(call.copies), held_(std::make_shared<SaveText::Held>()) {
    held_->text = call.text;
    held_->base = std::move(base);
  }

  // Once this returns a save, held_ has been moved out, so each Reader reads only once.
  std::optional<SaveText> read() {
    SaveText save;
    json::Object args;
    const bool read = object([&](std::string key) {
      if (key == "data" && next_is('{')) {
        auto data = data_object();
        if (!data) return false;
        args.emplace_back(std::move(key), std::move(*data));
        return true;
      }
      // One level goes to the arguments object itself.
      return value_member(std::move(key), kDepth - 1, args);
    });
    skip_blanks();
    // Anything other than blanks after the closing brace rejects the read.
    if (!read || at_ != text_.size()) return std::nullopt;
    if (!parse_items()) return std::nullopt;

    save.args = json::Value::object(std::move(args));
    auto note = std::make_shared<SnapshotTextNote>();
    for (std::size_t c = 0; c < kCollections.size(); ++c) {
      SaveText::Collection& collection = save.collections[c];
      collection.taken = taken_[c];
      collection.items.reserve(pieces_[c].size());
      collection.facts.reserve(pieces_[c].size());
      for (const Piece& piece : pieces_[c]) {
        const std::string_view payload = text_.substr(piece.start, piece.length);
        // A copied item is not parsed again. Its id and currency bit come from the base mark, and
        // it is noted again at its new start in this text.
        if (piece.mark != nullptr) {
          const std::string_view id = held_->base->id(*piece.mark);
          collection.items.push_back({id, payload});
          ElementFacts& facts = collection.facts.emplace_back();
          facts.id = id;
          facts.currency_bit = piece.mark->currency_bit;
          note->add(c, piece.start, piece.length, id, piece.mark->currency_bit);
          continue;
        }
        ParsedItem& item = held_->parsed[piece.parsed];
        // A non-canonical item is given its written form, not its text.
        collection.items.push_back({item.facts.id, item.canonical ? payload : item.written});
        // Only items whose text is their written form and whose facts show no fault around the id
        // are noted, so a later save parses the others again.
        if (item.canonical && !item.facts.fault_before_id && !item.facts.fault_after_id) {
          note->add(c, piece.start, piece.length, item.facts.id, item.facts.currency_bit);
        }
        collection.facts.push_back(std::move(item.facts));
        // The facts were moved out, so they are reset to a known empty state.
        item.facts = {};
      }
    }
    save.note = std::move(note);
    save.items_parsed = held_->parsed.size();
    save.held = std::move(held_);
    return save;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }
  bool next_is(char c) {
    skip_blanks();
    return at_ < text_.size() && text_[at_] == c;
  }
  bool take(char c) {
    if (!next_is(c)) return false;
    ++at_;
    return true;
  }

  // The value that starts here, nested at most `depth` deep.
  std::optional<json::Value> value(std::size_t depth) {
    skip_blanks();
    // The value's extent is found first and only that slice is parsed, and at_ advances only on
    // success.
    const auto length = json::value_length(text_.substr(at_));
    if (!length) return std::nullopt;
    auto value = json::parse(text_.substr(at_, *length), {depth});
    if (!value) return std::nullopt;
    at_ += *length;
    return std::move(*value);
  }

  bool value_member(std::string key, std::size_t depth, json::Object& members) {
    auto read = value(depth);
    if (!read) return false;
    members.emplace_back(std::move(key), std::move(*read));
    return true;
  }

  // An object's members, each handed to `member` with the reading at its value.
  template <class Member>
  bool object(Member&& member) {
    if (!take('{')) return false;
    if (take('}')) return true;
    std::vector<std::string> keys;
    do {
      if (!next_is('"')) return false;
      // A key is a string and needs no nesting.
      auto key = value(0);
      if (!key || !key->is_string()) return false;
      const std::string& name = key->as_string();
      // A repeated key at a walked level makes the whole read fail.
      if (std::find(keys.begin(), keys.end(), name) != keys.end()) return false;
      keys.push_back(name);
      if (!take(':')) return false;
      // The callback sees at_ at the first byte of the value.
      skip_blanks();
      if (!member(std::string(name))) return false;
    } while (take(','));
    return take('}');
  }

  std::optional<json::Value> data_object() {
    json::Object members;
    const bool read = object([&](std::string key) {
      const auto c = collection_index(key);
      // Only a collection key whose value is an array is walked. It gets an empty array as a
      // placeholder, and any other value is parsed with two levels taken off the limit (arguments
      // and data).
      if (c && next_is('[')) {
        if (!collection(*c)) return false;
        members.emplace_back(std::move(key), json::Value::array());
        return true;
      }
      return value_member(std::move(key), kDepth - 2, members);
    });
    if (!read) return std::nullopt;
    return json::Value::object(std::move(members));
  }

  bool collection(std::size_t c) {
    taken_[c] = true;
    // This cannot fail, because data_object checked for '[' first.
    take('[');
    if (take(']')) return true;
    do {
      // The blanks are skipped so at_ is the item's first byte, which is the position copied_item
      // compares with the copies.
      skip_blanks();
      if (!item(c)) return false;
    } while (take(','));
    return take(']');
  }

  bool item(std::size_t c) {
    if (const ItemMark* mark = copied_item(c)) {
      // The mark's length is trusted to skip the item's bytes without reading them.
      pieces_[c].push_back({at_, mark->length, mark, 0});
      at_ += mark->length;
      return true;
    }
    const auto length = json::value_length(text_.substr(at_));
    if (!length) return false;
    ParsedItem& parsed = held_->parsed.emplace_back();
    parsed.collection = c;
    parsed.index = pieces_[c].size();
    parsed.text = text_.substr(at_, *length);
    pieces_[c].push_back({at_, *length, nullptr, held_->parsed.size() - 1});
    at_ += *length;
    return true;
  }

  // The noted item of the base that the text copies whole to here, if any.
  const ItemMark* copied_item(std::size_t c) {
    // Without a base note, every item is parsed.
    if (!held_->base) return nullptr;
    while (copy_ < copies_.size() && copies_[copy_].at + copies_[copy_].length <= at_) ++copy_;
    if (copy_ == copies_.size() || copies_[copy_].at > at_) return nullptr;
    const TextCopy& copy = copies_[copy_];
    // For example, with a copy at 100 from 40 of length 60 and at_ at 120, from is 60. A mark
    // there of length 30 fits, since 40 + 60 − 60 = 40, but one of length 45 would not.
    const std::size_t from = copy.from + (at_ - copy.at);
    // Only the same collection is searched, so an item moved to another collection is parsed.
    const ItemMark* mark = held_->base->find(c, from, hints_[c]);
    if (mark == nullptr || mark->length > copy.from + copy.length - from) return nullptr;
    return mark;
  }

  // Parses the items the text does not copy, on several threads when there are many.
  bool parse_items() {
    std::vector<ParsedItem>& items = held_->parsed;
    const std::size_t runs =
        items.size() >= kRowsForThreads ? platform::parallel_runs(kMaxRowThreads) : 1;
    platform::run_in_parallel(runs, [&](std::size_t r) {
      // Three levels go to the arguments, the data and the array.
      json::Parser parser({kDepth - 3});
      // Run r takes the slice [n·r/runs, n·(r+1)/runs), so each item is written by one run only.
      // For example, 10 items in 3 runs give 0–3, 3–6 and 6–10.
      for (std::size_t i = items.size() * r / runs; i < items.size() * (r + 1) / runs; ++i) {
        ParsedItem& item = items[i];
        auto value = parser.parse(item.text);
        if (!value) {
          item.failed = true;
          continue;
        }
        item.value = std::move(*value);
        item.canonical = parser.canonical();
        if (!item.canonical) item.written = json::write(item.value);
        item.facts = validation::SnapshotChecker::element_facts(kCollections[item.collection],
                                                                item.index, item.value);
      }
    });
    // A single unparseable item fails the whole read.
    return std::none_of(items.begin(), items.end(), [](const ParsedItem& i) { return i.failed; });
  }

  std::string_view text_;
  std::size_t at_ = 0;
  const std::vector<TextCopy>& copies_;
  std::size_t copy_ = 0;
  std::shared_ptr<SaveText::Held> held_;
  // These are per collection: whether its array was walked, its pieces in order, and find's hint
  // into the base marks.
  std::array<bool, kCollections.size()> taken_{};
  std::array<std::vector<Piece>, kCollections.size()> pieces_;
  std::array<std::size_t, kCollections.size()> hints_{};
};

}  // namespace

std::optional<SaveText> read_save_text(const CallText& call) {
  // A base note of any other type casts to null, and then every item is parsed.
  auto base = std::dynamic_pointer_cast<const SnapshotTextNote>(call.base_note);
  auto save = Reader(call, std::move(base)).read();
  if (save) save->note_slot = call.note_slot;
  return save;
}

json::Value SaveText::whole_data() const {
  const json::Value* data = this->data();
  if (data == nullptr) return json::Value();
  json::Value whole = *data;
  // A data value that is not an object has no collections taken out, so it is returned as it is.
  if (!whole.is_object()) return whole;
  for (std::size_t c = 0; c < kCollections.size(); ++c) {
    if (!collections[c].taken) continue;
    json::Array items;
    items.reserve(collections[c].items.size());
    for (const TextItem& item : collections[c].items) {
      // Every payload was read (or written) as a value already.
      items.push_back(json::parse(item.payload).value());
    }
    *whole.find(kCollections[c]) = json::Value::array(std::move(items));
  }
  return whole;
}

validation::GivenFacts SaveText::given_facts() const {
  // The lambda holds this, so the SaveText must outlive it. It returns null for keys that are not
  // collections and for collections that were not taken.
  return [this](std::string_view key) -> const std::vector<ElementFacts>* {
    const auto c = collection_index(key);
    return c && collections[*c].taken ? &collections[*c].facts : nullptr;
  };
}

}  // namespace qelvo::storage
