// The reader's errors: the JSON path it keeps, and the place in the text of the value an error
// names, looked up only once an error is reported.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "ErrorText.h"
#include "ParseFault.h"
#include "TreeReader.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

const char *describe(element value) {
  switch (value.type()) {
    case element_type::ARRAY:
      return "an array";
    case element_type::OBJECT:
      return "an object";
    case element_type::INT64:
    case element_type::UINT64:
      return "an integer";
    case element_type::DOUBLE:
      return "a number with a fraction or exponent";
    case element_type::STRING:
      return "a string";
    case element_type::BOOL:
      return "a boolean";
    case element_type::NULL_VALUE:
      return "null";
  }
  return "a value";
}

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

// A location in the JSON buffer, from an offset into the parsed text; a location is only given
// when the caller registered that buffer.
SMRange TreeReader::rangeInBuffer(size_t offset, size_t length) const {
  if (!sources || !options.jsonBuffer || options.jsonBuffer > sources->getNumBuffers())
    return SMRange();
  StringRef buffer = sources->getBufferText(options.jsonBuffer);
  offset += textStart;
  if (offset > buffer.size()) return SMRange();
  length = std::min(length, buffer.size() - offset);
  const char *start = buffer.data() + offset;
  return SMRange(SMLoc::getFromPointer(start), SMLoc::getFromPointer(start + length));
}

// The JSON pointer to the value at the first `steps` steps of the current path.
std::string TreeReader::pointerTo(size_t steps) const {
  std::string pointer;
  for (size_t i = 0; i != steps; ++i) {
    pointer += '/';
    if (!path[i].key.data()) {
      pointer += std::to_string(path[i].index);
      continue;
    }
    for (char c : path[i].key) {
      if (c == '~')
        pointer += "~0";
      else if (c == '/')
        pointer += "~1";
      else
        pointer += c;
    }
  }
  return pointer;
}

// The key of the current path's last step, among the keys of the object that holds it.
bool TreeReader::findCurrentKey(const simdjson::padded_string &padded, size_t &offset,
                                size_t &length) const {
  if (path.empty() || !path.back().key.data()) return false;
  simdjson::ondemand::parser onDemand;
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  if (onDemand.iterate(padded).get(document)) return false;
  if (path.size() == 1) {
    if (document.get_object().get(object)) return false;
  } else {
    simdjson::ondemand::value parent;
    if (document.at_pointer(pointerTo(path.size() - 1)).get(parent) ||
        parent.get_object().get(object))
      return false;
  }
  for (auto result : object) {
    simdjson::ondemand::field field;
    if (std::move(result).get(field)) return false;
    // The raw key goes first: unescaping consumes it.
    const char *start = field.key().raw() - 1;
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    if (key != path.back().key) continue;
    offset = size_t(start - padded.data());
    length = stringTokenLength(std::string_view(start, text.size() - offset));
    return true;
  }
  return false;
}

// The position of the value at the current path: the text is walked again by simdjson's
// on-demand parser, which keeps positions, to the deepest step of the path that exists.
SMRange TreeReader::locateCurrentPath(bool &outOfMemory) const {
  if (!rangeInBuffer(0, 0).isValid()) return SMRange();
  simdjson::padded_string padded(text.data(), text.size());
  if (!padded.data()) {
    outOfMemory = true;
    return SMRange();
  }
  size_t offset = 0;
  size_t length = 0;
  if (atKey && findCurrentKey(padded, offset, length)) return rangeInBuffer(offset, length);
  for (size_t steps = path.size() + 1; steps-- > 0;) {
    simdjson::ondemand::parser onDemand;
    simdjson::ondemand::document document;
    // Only memory stops the walk of a text the parse accepted; no place is better than a wrong one.
    if (onDemand.iterate(padded).get(document)) {
      outOfMemory = true;
      return SMRange();
    }
    simdjson::ondemand::value value;
    std::string_view token;
    if (steps == 0) {
      token = document.raw_json_token();
    } else if (document.at_pointer(pointerTo(steps)).get(value)) {
      continue;
    } else {
      token = value.raw_json_token();
    }
    offset = size_t(token.data() - padded.data());
    length = token.size();
    break;
  }
  // Trailing white space belongs to the token in the on-demand parser; it is no part of a value.
  while (length > 1 && (text[offset + length - 1] == ' ' || text[offset + length - 1] == '\n' ||
                        text[offset + length - 1] == '\r' || text[offset + length - 1] == '\t'))
    --length;
  return rangeInBuffer(offset, length);
}

bool TreeReader::report(const std::string &where, const std::string &message, SMRange location) {
  if (!failed) {
    failed = true;
    context.getDiagnosticEngine().emitError(location, where + ": " + message).report();
  }
  return false;
}

bool TreeReader::fail(const std::string &message) {
  if (failed) return false;
  if (quiet) {
    failed = true;
    return false;
  }
  bool outOfMemory = false;
  SMRange location = locateCurrentPath(outOfMemory);
  return report(pathText(path.data(), path.size()),
                outOfMemory ? message + " (not located: out of memory)" : message, location);
}

bool TreeReader::failAtKey(const std::string &message) {
  atKey = true;
  return fail(message);
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
