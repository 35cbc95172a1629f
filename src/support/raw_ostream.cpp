#include "support/raw_ostream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "support/MemAlloc.h"

namespace vorn {

raw_ostream::~raw_ostream() = default;

raw_ostream &raw_ostream::writeSlow(const char *ptr, size_t size) {
  if (bufferStart_ == nullptr) {
    writeImpl(ptr, size);
    return *this;
  }
  size_t room = size_t(bufferEnd_ - bufferCur_);
  size_t capacity = size_t(bufferEnd_ - bufferStart_);
  // Fill the buffer up and pass it on, then keep the rest if it fits, else pass it on whole.
  std::memcpy(bufferCur_, ptr, room);
  bufferCur_ += room;
  flushBuffer();
  ptr += room;
  size -= room;
  if (size < capacity) {
    std::memcpy(bufferCur_, ptr, size);
    bufferCur_ += size;
  } else {
    writeImpl(ptr, size);
  }
  return *this;
}

void raw_ostream::flushBuffer() {
  size_t size = size_t(bufferCur_ - bufferStart_);
  bufferCur_ = bufferStart_;
  writeImpl(bufferStart_, size);
}

raw_ostream &raw_ostream::operator<<(unsigned long value) {
  char digits[20];
  char *end = digits + sizeof(digits);
  char *cur = end;
  do {
    *--cur = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return write(cur, size_t(end - cur));
}

raw_ostream &raw_ostream::operator<<(long value) {
  if (value >= 0) return *this << static_cast<unsigned long>(value);
  *this << '-';
  // Negate in unsigned arithmetic so the most negative value does not overflow.
  return *this << (0ul - static_cast<unsigned long>(value));
}

raw_ostream &raw_ostream::operator<<(const void *ptr) {
  static const char hexDigits[] = "0123456789abcdef";
  char text[2 + 2 * sizeof(void *)];
  char *end = text + sizeof(text);
  char *cur = end;
  uintptr_t value = reinterpret_cast<uintptr_t>(ptr);
  do {
    *--cur = hexDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  *--cur = 'x';
  *--cur = '0';
  return write(cur, size_t(end - cur));
}

raw_fd_ostream::raw_fd_ostream(int fd, bool shouldClose, size_t bufferSize)
    : fd_(fd), shouldClose_(shouldClose), bufferSize_(bufferSize) {
  buffer_ = bufferSize_ ? static_cast<char *>(safe_malloc(bufferSize_)) : nullptr;
  if (buffer_) setBuffer(buffer_, bufferSize_);
}

raw_fd_ostream::~raw_fd_ostream() {
  flush();
  if (shouldClose_) ::close(fd_);
  std::free(buffer_);
}

void raw_fd_ostream::writeImpl(const char *ptr, size_t size) {
  pos_ += size;
  while (size != 0 && !error_) {
    ssize_t written = ::write(fd_, ptr, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      // A full non-blocking descriptor: wait until it takes bytes again instead of spinning.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready = {fd_, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      error_ = true;
      return;
    }
    ptr += written;
    size -= size_t(written);
  }
}

raw_ostream &outs() {
  static raw_fd_ostream stream(STDOUT_FILENO, false);
  return stream;
}

raw_ostream &errs() {
  static raw_fd_ostream stream(STDERR_FILENO, false, 0);
  return stream;
}

void printEscapedString(StringRef text, raw_ostream &os) {
  static const char hexDigits[] = "0123456789ABCDEF";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      os.write("\\\\", 2);
    } else if (byte >= 0x20 && byte < 0x7F) {
      os << c;
    } else {
      char escaped[3] = {'\\', hexDigits[byte >> 4], hexDigits[byte & 15]};
      os.write(escaped, 3);
    }
  }
}

}  // namespace vorn
