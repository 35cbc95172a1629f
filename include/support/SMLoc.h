// Source locations: pointers into the client's source text, never dereferenced here.
#ifndef VORN_SUPPORT_SMLOC_H
#define VORN_SUPPORT_SMLOC_H

namespace vorn {

/// A position in source text as a pointer to its byte; the default is the null, invalid one.
class SMLoc {
 public:
  constexpr SMLoc() = default;
  /// The location of the byte at `ptr` (null gives the invalid location).
  static constexpr SMLoc getFromPointer(const char *ptr) {
    SMLoc loc;
    loc.ptr_ = ptr;
    return loc;
  }
  /// The byte's address, or null.
  constexpr const char *getPointer() const { return ptr_; }
  /// Whether the location points anywhere.
  constexpr bool isValid() const { return ptr_ != nullptr; }
  /// Locations are equal when they point at the same byte.
  constexpr bool operator==(SMLoc other) const { return ptr_ == other.ptr_; }
  /// The negation of ==.
  constexpr bool operator!=(SMLoc other) const { return ptr_ != other.ptr_; }

 private:
  const char *ptr_ = nullptr;
};

/// A span of source text between two locations; the default one is invalid.
class SMRange {
 public:
  /// The first byte, and the position the span ends at (as the producer chose it: the last byte
  /// or the one past it).
  ///@{
  SMLoc Start, End;
  ///@}

  constexpr SMRange() = default;
  /// The span from `start` to `end`.
  constexpr SMRange(SMLoc start, SMLoc end) : Start(start), End(end) {}
  /// Whether the span has a start.
  constexpr bool isValid() const { return Start.isValid(); }
  /// Ranges are equal when both ends are.
  constexpr bool operator==(SMRange other) const {
    return Start == other.Start && End == other.End;
  }
  /// The negation of ==.
  constexpr bool operator!=(SMRange other) const { return !(*this == other); }
};

}  // namespace vorn

#endif  // VORN_SUPPORT_SMLOC_H
