#include "support/raw_ostream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/FatalError.h"
#include "support/MemAlloc.h"

namespace vorn {

raw_ostream::~raw_ostream() = default;

raw_ostream &raw_ostream::writeSlow(const char *ptr, size_t size) {
  // Unbuffered: straight to the destination, with none of the buffer work below.
  if (bufferStart_ == nullptr) {
    writeImpl(ptr, size);
    return *this;
  }
  return writeThroughBuffer(ptr, size);
}

raw_ostream &raw_ostream::writeThroughBuffer(const char *ptr, size_t size) {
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

namespace {

constexpr size_t kMaxAddressText = 2 + 2 * sizeof(uint64_t);

// "0x" and the 16 hex digits of `value` shifted up by whole digits until its leading digit is
// the top one, so the text's first `digits` digits are the address: 18 bytes stored, the
// length of the address text (2 + digits) kept.
void renderAddress(uint64_t value, size_t digits, char *out) {
  out[0] = '0';
  out[1] = 'x';
  uint64_t aligned = value << (4 * (16 - digits));
#if defined(__SSE2__)
  // The bytes most significant first, split into a high and a low nibble each and interleaved
  // into the 16 digits; 10-15 get 39 more than '0' + n to land on 'a'-'f'.
  __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(aligned)));
  __m128i mask = _mm_set1_epi8(0x0F);
  __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), mask);
  __m128i low = _mm_and_si128(bytes, mask);
  __m128i nibbles = _mm_unpacklo_epi8(high, low);
  __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(39));
  __m128i text = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2), text);
#else
  static const char hexDigits[] = "0123456789abcdef";
  for (size_t i = 0; i != 16; ++i) out[2 + i] = hexDigits[(aligned >> (60 - 4 * i)) & 15];
#endif
}

}  // namespace

raw_ostream &raw_ostream::operator<<(const void *ptr) {
  static_assert(sizeof(uintptr_t) <= sizeof(uint64_t), "an address fits 16 hex digits");
  uint64_t value = reinterpret_cast<uintptr_t>(ptr);
  size_t digits = value == 0 ? 1 : size_t(64 - __builtin_clzll(value) + 3) / 4;
  // Straight into the buffer when all 18 bytes fit there, though only 2 + digits are kept.
  if (size_t(bufferEnd_ - bufferCur_) >= kMaxAddressText) {
    renderAddress(value, digits, bufferCur_);
    bufferCur_ += 2 + digits;
    return *this;
  }
  char text[kMaxAddressText];
  renderAddress(value, digits, text);
  return write(text, 2 + digits);
}

// The strings are the caller's, so they grow through the default allocator, which throws.
void raw_string_ostream::writeImpl(const char *ptr, size_t size) {
  stopOnExhaustion([&] { out_.append(ptr, size); });
}

void raw_buffered_string_ostream::writeImpl(const char *ptr, size_t size) {
  stopOnExhaustion([&] { out_.append(ptr, size); });
}

raw_buffered_string_ostream::raw_buffered_string_ostream(std::string &out, size_t bufferSize)
    : out_(out), buffer_(bufferSize ? static_cast<char *>(safe_malloc(bufferSize)) : nullptr) {
  if (buffer_) setBuffer(buffer_, bufferSize);
}

raw_buffered_string_ostream::~raw_buffered_string_ostream() {
  flush();
  std::free(buffer_);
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

bool raw_fd_ostream::isTerminal() const { return ::isatty(fd_) == 1; }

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
  // Runs of bytes that stand for themselves go out in one write each.
  const char *run = text.begin();
  for (const char *cur = text.begin(), *end = text.end(); cur != end; ++cur) {
    unsigned char byte = static_cast<unsigned char>(*cur);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') continue;
    if (run != cur) os.write(run, size_t(cur - run));
    run = cur + 1;
    if (byte == '\\') {
      os.write("\\\\", 2);
    } else {
      char escaped[3] = {'\\', hexDigits[byte >> 4], hexDigits[byte & 15]};
      os.write(escaped, 3);
    }
  }
  if (run != text.end()) os.write(run, size_t(text.end() - run));
}

}  // namespace vorn
