// A fixed set of up to 255 names found by a short hash and one comparison: the reader looks up
// every key and every kind of a large file, where a scan of the names would dominate.
#ifndef TESK_AST_JSON_NAMETABLE_H
#define TESK_AST_JSON_NAMETABLE_H

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

class NameTable {
 public:
  static constexpr unsigned kNone = 255;

  // `names` must outlive the table.
  NameTable(const std::string_view *names, unsigned count) : names(names) {
    for (uint8_t &slot : slots) slot = kNone;
    for (unsigned i = 0; i != count; ++i) {
      unsigned slot = hash(names[i]);
      while (slots[slot] != kNone) slot = (slot + 1) % kNumSlots;
      slots[slot] = uint8_t(i);
    }
  }

  // The index of `key` among the names, or kNone.
  unsigned find(std::string_view key) const {
    for (unsigned slot = hash(key);; slot = (slot + 1) % kNumSlots) {
      unsigned index = slots[slot];
      if (index == kNone || equal(names[index], key)) return index;
    }
  }

 private:
  static constexpr unsigned kNumSlots = 256;

  // Names are a few bytes long: a loop the compiler sees beats a call of memcmp.
  static bool equal(std::string_view name, std::string_view key) {
    if (name.size() != key.size()) return false;
    for (size_t i = 0; i != key.size(); ++i)
      if (name[i] != key[i]) return false;
    return true;
  }

  static unsigned hash(std::string_view key) {
    if (key.empty()) return 0;
    unsigned h = unsigned(key.size()) * 31u + unsigned(uint8_t(key[0])) * 7u +
                 unsigned(uint8_t(key[key.size() / 2])) * 5u +
                 unsigned(uint8_t(key[key.size() - 1]));
    return h % kNumSlots;
  }

  const std::string_view *names;
  uint8_t slots[kNumSlots];
};

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_NAMETABLE_H
