// A non-owning, unterminated view of characters.
#ifndef VORN_SUPPORT_STRINGREF_H
#define VORN_SUPPORT_STRINGREF_H

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vorn {

/// A view of bytes that it does not own: valid as long as the text it was made from. The bytes
/// need not end in a NUL nor be UTF-8; the default view is empty with a null pointer.
class StringRef {
 public:
  /// The largest size_t: "not found" for find, "to the end" for substr.
  static constexpr size_t npos = ~size_t(0);

  constexpr StringRef() = default;
  StringRef(std::nullptr_t) = delete;
  /// A null C string is taken as the empty text.
  constexpr StringRef(const char *str)
      : data_(str), length_(str ? std::char_traits<char>::length(str) : 0) {}
  /// `length` bytes from `data`.
  constexpr StringRef(const char *data, size_t length) : data_(data), length_(length) {}
  /// The string's bytes, until it changes or goes away.
  ///@{
  StringRef(const std::string &str) : data_(str.data()), length_(str.size()) {}
  constexpr StringRef(std::string_view str) : data_(str.data()), length_(str.size()) {}
  ///@}

  /// The bytes as a range: the first byte (possibly null when empty), their count, begin and end.
  ///@{
  constexpr const char *data() const { return data_; }
  constexpr size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr const char *begin() const { return data_; }
  constexpr const char *end() const { return data_ + length_; }
  ///@}
  /// The byte at `index`, which must be in range (checked in debug builds).
  constexpr char operator[](size_t index) const {
    assert(index < length_ && "StringRef index out of range");
    return data_[index];
  }
  /// The first or the last byte; the view must not be empty.
  ///@{
  constexpr char front() const { return (*this)[0]; }
  constexpr char back() const { return (*this)[length_ - 1]; }
  ///@}

  /// A copy of the bytes.
  std::string str() const { return empty() ? std::string() : std::string(data_, length_); }
  /// The same bytes as a standard view.
  constexpr operator std::string_view() const { return std::string_view(data_, length_); }

  /// Compares bytes; never touches the pointer of an empty view.
  bool equals(StringRef other) const {
    return length_ == other.length_ &&
           (length_ == 0 || std::memcmp(data_, other.data_, length_) == 0);
  }
  /// Bytewise order, a shorter prefix first: -1, 0 or 1.
  int compare(StringRef other) const {
    size_t common = length_ < other.length_ ? length_ : other.length_;
    if (common != 0)
      if (int result = std::memcmp(data_, other.data_, common)) return result < 0 ? -1 : 1;
    return length_ == other.length_ ? 0 : (length_ < other.length_ ? -1 : 1);
  }

  /// The index of the first occurrence of `c` or `needle` at or after `from`, or npos.
  ///@{
  constexpr size_t find(char c, size_t from = 0) const {
    for (size_t i = from; i < length_; ++i)
      if (data_[i] == c) return i;
    return npos;
  }
  size_t find(StringRef needle, size_t from = 0) const {
    return std::string_view(*this).find(std::string_view(needle), from);
  }
  ///@}
  /// Up to `count` bytes from `start`; a start past the end gives an empty view.
  constexpr StringRef substr(size_t start, size_t count = npos) const {
    start = start < length_ ? start : length_;
    size_t rest = length_ - start;
    return StringRef(data_ + start, count < rest ? count : rest);
  }
  /// Without the first or the last `count` bytes; dropping more than there are leaves an empty
  /// view.
  ///@{
  constexpr StringRef drop_front(size_t count = 1) const { return substr(count); }
  constexpr StringRef drop_back(size_t count = 1) const {
    return substr(0, count < length_ ? length_ - count : 0);
  }
  ///@}
  /// Whether the view begins or ends with the given bytes.
  ///@{
  bool starts_with(StringRef prefix) const {
    return length_ >= prefix.length_ && substr(0, prefix.length_).equals(prefix);
  }
  bool ends_with(StringRef suffix) const {
    return length_ >= suffix.length_ && substr(length_ - suffix.length_).equals(suffix);
  }
  ///@}

 private:
  const char *data_ = nullptr;
  size_t length_ = 0;
};

/// Bytewise equality and order, as StringRef::equals and StringRef::compare.
///@{
inline bool operator==(StringRef lhs, StringRef rhs) { return lhs.equals(rhs); }
inline bool operator!=(StringRef lhs, StringRef rhs) { return !lhs.equals(rhs); }
inline bool operator<(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) < 0; }
///@}

}  // namespace vorn

#endif  // VORN_SUPPORT_STRINGREF_H
