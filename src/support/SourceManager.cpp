#include "support/SourceManager.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "support/MemAlloc.h"

namespace vorn {

struct SourceManager::Buffer {
  std::string name;
  // The text of a buffer added by copy; a borrowed buffer leaves it empty.
  std::string owned;
  StringRef text;
  // Set, with release order, once the starts below are complete; the mutex orders first builds.
  mutable std::atomic<bool> isIndexed{false};
  mutable std::mutex indexMutex;
  // Offsets of the line starts, the first being 0: 32 bits wide below 4 GiB, 64 above.
  mutable SafeVector<uint32_t> narrowStarts;
  mutable SafeVector<uint64_t> wideStarts;

  // The record alone comes from the heap here; its strings arrive made by the caller.
  static std::unique_ptr<Buffer> make() {
    Buffer *buffer = new (std::nothrow) Buffer;
    if (!buffer) reportOutOfMemory(sizeof(Buffer));
    return std::unique_ptr<Buffer>(buffer);
  }
};

// Addresses as integers: pointers into unrelated objects have no order in the language.
struct SourceManager::Span {
  uintptr_t begin, end;
  // The largest end among this span and those before it, so the search knows when no earlier
  // span can still contain a location.
  uintptr_t maxEnd;
  unsigned id;
};

SourceManager::SourceManager() = default;
SourceManager::SourceManager(SourceManager &&) noexcept = default;
SourceManager &SourceManager::operator=(SourceManager &&) noexcept = default;
SourceManager::~SourceManager() = default;

unsigned SourceManager::addBuffer(std::string name, std::string text) {
  std::unique_ptr<Buffer> buffer = Buffer::make();
  buffer->name = std::move(name);
  buffer->owned = std::move(text);
  // The string lives in the heap-allocated record, so its bytes never move.
  buffer->text = StringRef(buffer->owned);
  return addSpan(std::move(buffer));
}

unsigned SourceManager::addBufferView(std::string name, StringRef text) {
  std::unique_ptr<Buffer> buffer = Buffer::make();
  buffer->name = std::move(name);
  buffer->text = text;
  return addSpan(std::move(buffer));
}

unsigned SourceManager::addSpan(std::unique_ptr<Buffer> buffer) {
  auto begin = reinterpret_cast<uintptr_t>(buffer->text.data());
  Span span{begin, begin + buffer->text.size(), 0, unsigned(buffers.size() + 1)};
  buffers.push_back(std::move(buffer));
  // Among equal starts the later buffer goes last, so it wins like a later start does.
  auto at = std::upper_bound(spans.begin(), spans.end(), span,
                             [](const Span &a, const Span &b) { return a.begin < b.begin; });
  size_t index = size_t(at - spans.begin());
  spans.insert(at, span);
  for (size_t i = index; i != spans.size(); ++i)
    spans[i].maxEnd = std::max(spans[i].end, i == 0 ? 0 : spans[i - 1].maxEnd);
  return span.id;
}

StringRef SourceManager::getBufferName(unsigned id) const {
  assert(id >= 1 && id <= buffers.size() && "not a buffer id");
  return buffers[id - 1]->name;
}

StringRef SourceManager::getBufferText(unsigned id) const {
  assert(id >= 1 && id <= buffers.size() && "not a buffer id");
  return buffers[id - 1]->text;
}

unsigned SourceManager::findBuffer(SMLoc loc) const {
  if (!loc.isValid()) return 0;
  auto address = reinterpret_cast<uintptr_t>(loc.getPointer());
  auto after = std::upper_bound(spans.begin(), spans.end(), address,
                                [](uintptr_t a, const Span &span) { return a < span.begin; });
  // Walk back from the last span starting at or before the location. A span holding the byte
  // wins at once; one ending right at the location only if no earlier span holds the byte.
  unsigned endingHere = 0;
  for (auto it = after; it != spans.begin();) {
    --it;
    if (it->maxEnd < address) break;
    if (address < it->end) return it->id;
    if (address == it->end && endingHere == 0) endingHere = it->id;
  }
  return endingHere;
}

namespace {

template <typename Offset>
void collectLineStarts(StringRef text, SafeVector<Offset> &starts) {
  // A guess at the line count saves most of the regrowth on ordinary text.
  starts.reserve(text.size() / 32 + 2);
  starts.push_back(0);
  const char *begin = text.data();
  const char *end = begin + text.size();
  for (const char *cur = begin; cur != end;) {
    const void *newline = std::memchr(cur, '\n', size_t(end - cur));
    if (!newline) break;
    cur = static_cast<const char *>(newline) + 1;
    starts.push_back(Offset(cur - begin));
  }
}

// The index of the line holding `offset`: the last start at or before it.
template <typename Offset>
size_t lineIndex(const SafeVector<Offset> &starts, uint64_t offset) {
  auto it = std::upper_bound(starts.begin(), starts.end(), offset,
                             [](uint64_t value, Offset start) { return value < start; });
  return size_t(it - starts.begin()) - 1;
}

template <typename Offset>
StringRef lineAt(StringRef text, const SafeVector<Offset> &starts, size_t index) {
  size_t begin = size_t(starts[index]);
  size_t end = index + 1 < starts.size() ? size_t(starts[index + 1]) - 1 : text.size();
  if (end > begin && text[end - 1] == '\r' && end < text.size()) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

const SourceManager::Buffer &SourceManager::indexed(unsigned id) const {
  const Buffer &buffer = *buffers[id - 1];
  if (VORN_LIKELY(buffer.isIndexed.load(std::memory_order_acquire))) return buffer;
  std::lock_guard<std::mutex> lock(buffer.indexMutex);
  if (!buffer.isIndexed.load(std::memory_order_relaxed)) {
    if (buffer.text.size() <= UINT32_MAX)
      collectLineStarts(buffer.text, buffer.narrowStarts);
    else
      collectLineStarts(buffer.text, buffer.wideStarts);
    buffer.isIndexed.store(true, std::memory_order_release);
  }
  return buffer;
}

LineColumn SourceManager::getLineColumn(SMLoc loc) const {
  LineColumn position;
  getLineText(loc, position);
  return position;
}

StringRef SourceManager::getLineText(SMLoc loc) const {
  LineColumn position;
  return getLineText(loc, position);
}

StringRef SourceManager::getLineText(SMLoc loc, LineColumn &position) const {
  position = LineColumn();
  unsigned id = findBuffer(loc);
  if (id == 0) return {};
  const Buffer &buffer = indexed(id);
  uint64_t offset = uint64_t(loc.getPointer() - buffer.text.data());
  auto lookUp = [&](const auto &starts) {
    size_t index = lineIndex(starts, offset);
    position = {unsigned(index + 1), unsigned(offset - starts[index] + 1)};
    return lineAt(buffer.text, starts, index);
  };
  return buffer.narrowStarts.empty() ? lookUp(buffer.wideStarts) : lookUp(buffer.narrowStarts);
}

SMLoc SourceManager::getLineStart(unsigned id, unsigned line) const {
  assert(id >= 1 && id <= buffers.size() && "not a buffer id");
  const Buffer &buffer = indexed(id);
  size_t count =
      buffer.narrowStarts.empty() ? buffer.wideStarts.size() : buffer.narrowStarts.size();
  if (line == 0 || line > count) return SMLoc();
  uint64_t start =
      buffer.narrowStarts.empty() ? buffer.wideStarts[line - 1] : buffer.narrowStarts[line - 1];
  return SMLoc::getFromPointer(buffer.text.data() + start);
}

}  // namespace vorn
