// A byte output stream with an inline fast path into its buffer.
#ifndef VORN_SUPPORT_RAW_OSTREAM_H
#define VORN_SUPPORT_RAW_OSTREAM_H

#include <cstdint>
#include <cstring>
#include <string>

#include "support/Compiler.h"
#include "support/ShortCopy.h"
#include "support/StringRef.h"

namespace vorn {

/// An output stream of bytes with an optional buffer: the fast path of every write is a bounds
/// check and a copy. Subclasses say where bytes go (writeImpl) and may give it a buffer. Numbers
/// are written in decimal, without locale.
class VORN_EXPORT raw_ostream {
 public:
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  virtual ~raw_ostream();

  /// Appends the bytes in order; short writes that fit the buffer are a copy and nothing more.
  raw_ostream &write(const char *ptr, size_t size) {
    if (VORN_LIKELY(size <= size_t(bufferEnd_ - bufferCur_))) {
      detail::copyShort(bufferCur_, ptr, size);
      bufferCur_ += size;
      return *this;
    }
    // An unbuffered stream comes here on every write: straight to the destination.
    if (bufferStart_ == nullptr) {
      writeImpl(ptr, size);
      return *this;
    }
    return writeSlow(ptr, size);
  }
  /// Appends one byte.
  raw_ostream &operator<<(char c) {
    if (VORN_LIKELY(bufferCur_ < bufferEnd_)) {
      *bufferCur_++ = c;
      return *this;
    }
    return writeSlow(&c, 1);
  }
  /// Appends the text's bytes; a null C string is empty.
  ///@{
  raw_ostream &operator<<(StringRef text) { return write(text.data(), text.size()); }
  raw_ostream &operator<<(const char *text) { return *this << StringRef(text); }
  raw_ostream &operator<<(const std::string &text) { return write(text.data(), text.size()); }
  ///@}
  /// Appends the number in decimal, a minus sign first when negative.
  ///@{
  raw_ostream &operator<<(long value);
  raw_ostream &operator<<(unsigned long value);
  raw_ostream &operator<<(long long value) { return *this << static_cast<long>(value); }
  raw_ostream &operator<<(unsigned long long value) {
    return *this << static_cast<unsigned long>(value);
  }
  raw_ostream &operator<<(int value) { return *this << static_cast<long>(value); }
  raw_ostream &operator<<(unsigned value) { return *this << static_cast<unsigned long>(value); }
  ///@}
  /// An address as "0x" followed by lowercase hex digits.
  raw_ostream &operator<<(const void *ptr);

  /// Hands buffered bytes to the destination.
  void flush() {
    if (bufferCur_ != bufferStart_) flushBuffer();
  }
  /// The position in the destination: what it held before plus what was written, buffered or
  /// not.
  uint64_t tell() const { return currentPos() + uint64_t(bufferCur_ - bufferStart_); }
  /// True when the destination is a terminal, so colour escapes make sense there.
  virtual bool isTerminal() const { return false; }

 protected:
  /// Starts unbuffered: every write goes straight to writeImpl.
  raw_ostream() = default;
  /// Lets a subclass write into storage it owns; writeImpl sees what does not fit.
  void setBuffer(char *start, size_t size) {
    bufferStart_ = bufferCur_ = start;
    bufferEnd_ = start + size;
  }

 private:
  virtual void writeImpl(const char *ptr, size_t size) = 0;
  virtual uint64_t currentPos() const = 0;
  raw_ostream &writeSlow(const char *ptr, size_t size);
  VORN_NOINLINE raw_ostream &writeThroughBuffer(const char *ptr, size_t size);
  void flushBuffer();

  char *bufferStart_ = nullptr;
  char *bufferCur_ = nullptr;
  char *bufferEnd_ = nullptr;
};

/// Appends to a std::string; unbuffered, so the string is current after every write.
class VORN_EXPORT raw_string_ostream final : public raw_ostream {
 public:
  /// Appends to `out`, which must outlive the stream.
  explicit raw_string_ostream(std::string &out) : out_(out) {}
  /// The string written to.
  std::string &str() { return out_; }

 private:
  void writeImpl(const char *ptr, size_t size) override;
  uint64_t currentPos() const override { return out_.size(); }

  std::string &out_;
};

/// Appends to a std::string through a buffer of its own, for output made of many small writes
/// (a dump of a large tree): each write that fits is a copy into the buffer, and the string
/// grows a buffer-full at a time. The string lags behind until flush(), str() or destruction;
/// leave it alone while the stream is live. A bufferSize of 0 makes every write go straight
/// to the string.
class VORN_EXPORT raw_buffered_string_ostream final : public raw_ostream {
 public:
  /// Appends to `out`, which must outlive the stream, through a heap buffer of `bufferSize`
  /// bytes; the rest is flushed on destruction.
  explicit raw_buffered_string_ostream(std::string &out, size_t bufferSize = 4096);
  ~raw_buffered_string_ostream() override;
  /// The string with everything written so far.
  std::string &str() {
    flush();
    return out_;
  }

 private:
  void writeImpl(const char *ptr, size_t size) override;
  uint64_t currentPos() const override { return out_.size(); }

  std::string &out_;
  char *buffer_;
};

/// Writes to a file descriptor through a buffer, flushed when full, on flush() and at the end.
class VORN_EXPORT raw_fd_ostream final : public raw_ostream {
 public:
  /// Does not take ownership of fd unless shouldClose.
  raw_fd_ostream(int fd, bool shouldClose, size_t bufferSize = 8192);
  ~raw_fd_ostream() override;
  /// True once a write to the descriptor has failed; later bytes are dropped.
  bool hasError() const { return error_; }
  /// Whether the descriptor is a terminal (isatty), asked on every call.
  bool isTerminal() const override;

 private:
  void writeImpl(const char *ptr, size_t size) override;
  uint64_t currentPos() const override { return pos_; }

  int fd_;
  bool shouldClose_;
  bool error_ = false;
  uint64_t pos_ = 0;
  char *buffer_;
  size_t bufferSize_;
};

/// Standard output and standard error; errs() is unbuffered so messages are never held back.
///@{
VORN_EXPORT raw_ostream &outs();
VORN_EXPORT raw_ostream &errs();
///@}

/// Printable ASCII unchanged except the backslash, which doubles; every other byte as a
/// backslash and two uppercase hex digits.
VORN_EXPORT void printEscapedString(StringRef text, raw_ostream &os);

}  // namespace vorn

#endif  // VORN_SUPPORT_RAW_OSTREAM_H
