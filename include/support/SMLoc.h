// Source locations: pointers into the client's source text, never dereferenced here.
#ifndef VORN_SUPPORT_SMLOC_H
#define VORN_SUPPORT_SMLOC_H

namespace vorn {

class SMLoc {
 public:
  constexpr SMLoc() = default;
  static constexpr SMLoc getFromPointer(const char *ptr) {
    SMLoc loc;
    loc.ptr_ = ptr;
    return loc;
  }
  constexpr const char *getPointer() const { return ptr_; }
  constexpr bool isValid() const { return ptr_ != nullptr; }
  constexpr bool operator==(SMLoc other) const { return ptr_ == other.ptr_; }
  constexpr bool operator!=(SMLoc other) const { return ptr_ != other.ptr_; }

 private:
  const char *ptr_ = nullptr;
};

class SMRange {
 public:
  SMLoc Start, End;

  constexpr SMRange() = default;
  constexpr SMRange(SMLoc start, SMLoc end) : Start(start), End(end) {}
  constexpr bool isValid() const { return Start.isValid(); }
  constexpr bool operator==(SMRange other) const {
    return Start == other.Start && End == other.End;
  }
  constexpr bool operator!=(SMRange other) const { return !(*this == other); }
};

}  // namespace vorn

#endif  // VORN_SUPPORT_SMLOC_H
