#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace tesk_ast_tool {
namespace {

// Owns a descriptor it opened; standard input is borrowed.
class Descriptor {
 public:
  explicit Descriptor(const std::string &path)
      : fd(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
        owned(path != "-") {}
  ~Descriptor() {
    if (owned && fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;

  int fd;

 private:
  bool owned;
};

// Reads to the end, growing `text` as it fills: pipes and terminals have no size to ask for.
bool readAll(int fd, size_t expected, std::string &text, std::string &reason) {
  size_t used = 0;
  size_t capacity = expected + 1;  // one byte more, to see the end without another pass
  for (;;) {
    if (used == text.size()) {
      size_t grown = text.empty() ? (capacity < 4096 ? 4096 : capacity) : text.size() * 2;
      try {
        text.resize(grown);
      } catch (const std::bad_alloc &) {
        reason = "out of memory for " + std::to_string(grown) + " bytes";
        return false;
      }
    }
    ssize_t count = ::read(fd, &text[used], text.size() - used);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    used += size_t(count);
  }
  text.resize(used);
  return true;
}

}  // namespace

bool readInput(const std::string &path, std::string &text, std::string &reason) {
  text.clear();
  Descriptor file(path);
  if (file.fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat status;
  if (::fstat(file.fd, &status) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // A directory opens for reading; only read() would say what it is, and not on every system.
  if (S_ISDIR(status.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  size_t expected = S_ISREG(status.st_mode) ? size_t(status.st_size) : 0;
  return readAll(file.fd, expected, text, reason);
}

}  // namespace tesk_ast_tool
