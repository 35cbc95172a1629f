#include "ParseFault.h"

#include <algorithm>
#include <vector>

#include "ErrorText.h"
#include "support/UTF8.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

using simdjson::error_code;
namespace ondemand = simdjson::ondemand;

constexpr size_t kNotFound = size_t(-1);

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the text's last token: where a text cut short stops.
size_t contentEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && isSpace(text[end - 1])) --end;
  return end;
}

std::string_view trimEnd(std::string_view token) {
  while (!token.empty() && isSpace(token.back())) token.remove_suffix(1);
  return token;
}

std::string withDetail(const std::string &what, error_code error) {
  return what + " (" + simdjson::error_message(error) + ")";
}

// The first byte of the first ill-formed UTF-8 sequence. simdjson's validator narrows the search
// by halves from a prefix known to be valid; the last few bytes are decoded one by one.
size_t firstInvalidUTF8(std::string_view text) {
  size_t good = 0;           // [0, good) is valid UTF-8 that ends a character
  size_t bad = text.size();  // [0, bad) is not valid UTF-8
  while (bad - good > 64) {
    size_t mid = good + (bad - good) / 2;
    size_t cut = mid;
    // A cut inside a character would make a valid prefix look invalid.
    while (cut > good && mid - cut < 3 && isContinuation(text[cut])) --cut;
    if (cut == good) cut = mid;
    if (simdjson::validate_utf8(text.data() + good, cut - good))
      good = cut;
    else
      bad = cut;
  }
  const auto *begin = reinterpret_cast<const unsigned char *>(text.data());
  const auto *end = begin + text.size();
  for (size_t at = good; at < text.size();) {
    size_t length = detail::validUTF8Length(begin + at, end);
    if (length == 0) return at;
    at += length;
  }
  return kNotFound;
}

// The first control character inside a string. Backslashes escape the next byte wherever they
// stand, as in simdjson's own scan, so that both agree on where strings are.
size_t firstUnescapedControl(std::string_view text) {
  bool inString = false;
  for (size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (c == '\\') {
      ++at;
    } else if (c == '"') {
      inString = !inString;
    } else if (inString && static_cast<unsigned char>(c) < 0x20) {
      return at;
    }
  }
  return kNotFound;
}

// Whether a token that simdjson refused as a number is one by RFC 8259's grammar, and so only
// out of range.
bool isJSONNumber(std::string_view token) {
  size_t at = 0;
  auto digits = [&] {
    size_t start = at;
    while (at < token.size() && isDigit(token[at])) ++at;
    return at > start;
  };
  if (at < token.size() && token[at] == '-') ++at;
  if (at < token.size() && token[at] == '0')
    ++at;
  else if (!digits())
    return false;
  if (at < token.size() && token[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    if (!digits()) return false;
  }
  return at == token.size();
}

std::string outOfRange(std::string_view number) {
  if (number.find_first_of(".eE") != std::string_view::npos)
    return "the number " + shown(number) + " is out of the range of a double";
  return "the integer " + shown(number) + " is out of range: " +
         (number[0] == '-' ? "the least is -9223372036854775808"
                           : "the greatest is 18446744073709551615");
}

bool readHex4(std::string_view text, size_t at, unsigned &out) {
  if (at + 4 > text.size()) return false;
  out = 0;
  for (size_t i = at; i != at + 4; ++i) {
    char c = text[i];
    unsigned digit = isDigit(c)             ? unsigned(c - '0')
                     : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                            : 16u;
    if (digit == 16) return false;
    out = out * 16 + digit;
  }
  return true;
}

struct BadEscape {
  size_t offset = kNotFound;  // of the backslash, in the string's text
  size_t length = 0;
  bool loneSurrogate = false;
};

// The escape simdjson refused in the string that starts (with its quote) at `text`'s start.
BadEscape findBadEscape(std::string_view text) {
  BadEscape bad;
  for (size_t at = 1; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\') continue;
    bad.offset = at;
    bad.length = 2;
    if (at + 1 >= text.size()) return bad;
    char kind = text[at + 1];
    if (kind == '"' || kind == '\\' || kind == '/' || kind == 'b' || kind == 'f' || kind == 'n' ||
        kind == 'r' || kind == 't') {
      ++at;
      continue;
    }
    unsigned code = 0;
    if (kind != 'u' || !readHex4(text, at + 2, code)) return bad;
    bad.length = 6;
    if (code >= 0xDC00 && code <= 0xDFFF) {
      bad.loneSurrogate = true;
      return bad;
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      unsigned low = 0;
      if (text.substr(at + 6, 2) != "\\u" || !readHex4(text, at + 8, low) || low < 0xDC00 ||
          low > 0xDFFF) {
        bad.loneSurrogate = true;
        return bad;
      }
      at += 6;
    }
    at += 5;
  }
  return BadEscape();
}

// What the on-demand walk met first.
enum class Met { Nothing, Structure, Number, String, Container, Trailing };

// Walks the whole text with the on-demand parser, reading every key and scalar, to the first
// fault; its position and the JSON path to it are what the DOM parse could not tell.
class FaultWalk {
 public:
  FaultWalk(std::string_view text, size_t maxDepth)
      : text(text), padded(text.data(), text.size()), maxDepth(maxDepth) {}

  // False when the walk cannot run: no memory for it, or a fault in the whole text that the
  // on-demand parser finds before any value.
  bool run();

  Met met = Met::Nothing;
  size_t offset = 0;
  size_t length = 0;
  std::string path;

 private:
  // An array or object being walked.
  struct Level {
    bool isObject = false;
    bool started = false;  // its iterator is at an element already taken
    size_t index = 0;
    ondemand::array_iterator element, elementsEnd;
    ondemand::object_iterator field, fieldsEnd;
  };

  error_code walk(ondemand::value value);
  error_code enter(ondemand::value &value);
  error_code nextElement(Level &level, ondemand::value &value);
  error_code nextField(Level &level, ondemand::value &value);
  template <typename Value>
  error_code scalar(Value &value, ondemand::json_type type, std::string_view token);
  error_code at(error_code error, Met what, std::string_view token);
  error_code atCurrent(error_code error);
  void atTrailing(size_t rest);

  std::string_view text;
  simdjson::padded_string padded;
  size_t maxDepth;
  ondemand::parser parser;
  ondemand::document document;
  std::vector<Level> levels;
  std::vector<PathSegment> segments;
};

bool FaultWalk::run() {
  if (!padded.data()) return false;
  // Room for the level past the bound, whose opening bracket the walk reports.
  if (parser.allocate(text.size(), maxDepth + 1) || parser.iterate(padded).get(document))
    return false;
  ondemand::json_type type;
  if (error_code error = document.type().get(type)) {
    atCurrent(error);
    return true;
  }
  if (type == ondemand::json_type::object || type == ondemand::json_type::array) {
    ondemand::value value;
    if (error_code error = document.get_value().get(value)) {
      atCurrent(error);
      return true;
    }
    if (walk(value)) return true;
    const char *rest;
    if (!document.current_location().get(rest)) atTrailing(size_t(rest - padded.data()));
    return true;
  }
  std::string_view token;
  if (error_code error = document.raw_json_token().get(token)) {
    atCurrent(error);
    return true;
  }
  // The on-demand parser does not move past a scalar document, so what follows is found here.
  error_code error = scalar(document, type, token);
  if (error && error != simdjson::TRAILING_CONTENT) return true;
  met = Met::Nothing;
  size_t rest = size_t(token.data() - padded.data()) + trimEnd(token).size();
  while (rest < text.size() && isSpace(text[rest])) ++rest;
  if (rest < text.size()) atTrailing(rest);
  return true;
}

void FaultWalk::atTrailing(size_t rest) {
  met = Met::Trailing;
  offset = rest;
  length = std::max(contentEnd(text), rest) - rest;
  path = pathText(nullptr, 0);
}

// A loop over a stack of open arrays and objects rather than a recursion: the walk goes as deep
// as the parse's depth bound, and a thread's stack may be small.
error_code FaultWalk::walk(ondemand::value value) {
  for (;;) {
    if (error_code error = enter(value)) return error;
    // The next value: the next element of the innermost open array or object, closing those
    // that have none left.
    bool found = false;
    while (!found && !levels.empty()) {
      Level &level = levels.back();
      if (level.started) {
        segments.pop_back();
        if (level.isObject)
          ++level.field;
        else
          ++level.element;
      }
      level.started = true;
      if (level.isObject ? !(level.field != level.fieldsEnd)
                         : !(level.element != level.elementsEnd)) {
        levels.pop_back();
        continue;
      }
      if (error_code error = level.isObject ? nextField(level, value) : nextElement(level, value))
        return error;
      found = true;
    }
    if (!found) return simdjson::SUCCESS;
  }
}

error_code FaultWalk::enter(ondemand::value &value) {
  ondemand::json_type type;
  if (error_code error = value.type().get(type)) return atCurrent(error);
  std::string_view token = value.raw_json_token();
  if (type != ondemand::json_type::object && type != ondemand::json_type::array)
    return scalar(value, type, token);
  if (levels.size() + 1 > maxDepth)
    return at(simdjson::DEPTH_ERROR, Met::Container, token.substr(0, 1));
  Level level;
  if (type == ondemand::json_type::array) {
    ondemand::array array;
    if (error_code error = value.get_array().get(array)) return atCurrent(error);
    if (array.begin().get(level.element) || array.end().get(level.elementsEnd))
      return atCurrent(simdjson::TAPE_ERROR);
  } else {
    level.isObject = true;
    ondemand::object object;
    if (error_code error = value.get_object().get(object)) return atCurrent(error);
    if (object.begin().get(level.field) || object.end().get(level.fieldsEnd))
      return atCurrent(simdjson::TAPE_ERROR);
  }
  levels.push_back(level);
  return simdjson::SUCCESS;
}

error_code FaultWalk::nextElement(Level &level, ondemand::value &value) {
  if (error_code error = (*level.element).get(value)) return atCurrent(error);
  segments.push_back({std::string_view(), level.index++});
  return simdjson::SUCCESS;
}

error_code FaultWalk::nextField(Level &level, ondemand::value &value) {
  ondemand::field field;
  if (error_code error = (*level.field).get(field)) return atCurrent(error);
  // The raw key goes first: unescaping consumes it.
  const char *keyStart = field.key().raw() - 1;
  std::string_view key;
  if (error_code error = field.unescaped_key().get(key)) {
    std::string_view rest(keyStart, size_t(padded.data() + text.size() - keyStart));
    return at(error, Met::String, rest.substr(0, stringTokenLength(rest)));
  }
  segments.push_back({key, 0});
  value = field.value();
  return simdjson::SUCCESS;
}

template <typename Value>
error_code FaultWalk::scalar(Value &value, ondemand::json_type type, std::string_view token) {
  error_code error = simdjson::SUCCESS;
  Met what = Met::Structure;
  switch (type) {
    case ondemand::json_type::string: {
      std::string_view string;
      error = value.get_string().get(string);
      what = Met::String;
      break;
    }
    case ondemand::json_type::number: {
      ondemand::number number;
      error = value.get_number().get(number);
      what = Met::Number;
      break;
    }
    case ondemand::json_type::boolean: {
      bool flag;
      error = value.get_bool().get(flag);
      break;
    }
    case ondemand::json_type::null: {
      bool isNull = false;
      error = value.is_null().get(isNull);
      if (!error && !isNull) error = simdjson::N_ATOM_ERROR;
      break;
    }
    default:
      break;
  }
  if (!error) return error;
  return at(error, what, trimEnd(token));
}

error_code FaultWalk::at(error_code error, Met what, std::string_view token) {
  met = what;
  offset = size_t(token.data() - padded.data());
  length = token.size();
  path = pathText(segments.data(), segments.size());
  return error;
}

error_code FaultWalk::atCurrent(error_code error) {
  const char *current;
  met = Met::Structure;
  // Past the end means the text stopped where more was due.
  offset = document.current_location().get(current) ? text.size() : size_t(current - padded.data());
  length = offset < text.size() ? 1 : 0;
  path = pathText(segments.data(), segments.size());
  return error;
}

ParseFault located(ParseFault fault, size_t offset, size_t length) {
  if (offset == kNotFound) return fault;
  fault.located = true;
  fault.offset = offset;
  fault.length = length;
  return fault;
}

// The faults simdjson finds while it walks the text: located by walking it again.
ParseFault findByWalk(std::string_view text, error_code error, size_t maxDepth) {
  ParseFault fault;
  fault.path = pathText(nullptr, 0);
  fault.message = withDetail(
      error == simdjson::DEPTH_ERROR
          ? "the text nests arrays and objects deeper than " + std::to_string(maxDepth) + " levels"
          : "the text is not JSON",
      error);
  FaultWalk walk(text, maxDepth);
  // Where the walk finds nothing, the error points at the text as a whole. A walk stopped by the
  // depth bound before the fault the parse met knows nothing of that fault either.
  if (!walk.run() || walk.met == Met::Nothing ||
      (walk.met == Met::Container && error != simdjson::DEPTH_ERROR)) {
    size_t start = 0;
    while (start < text.size() && isSpace(text[start])) ++start;
    return located(fault, start, 0);
  }

  size_t end = contentEnd(text);
  if (walk.met == Met::Trailing) {
    fault.message = withDetail("the text goes on after its JSON value", error);
    return located(fault, walk.offset, walk.length);
  }
  if (walk.met == Met::Structure && walk.offset >= end) {
    fault.message = withDetail("the text ends before its JSON value does", error);
    return located(fault, end, 0);
  }
  std::string_view token = text.substr(walk.offset, walk.length);
  if (error == simdjson::NUMBER_ERROR && walk.met == Met::Number && isJSONNumber(token)) {
    fault.path = walk.path;
    fault.message = outOfRange(token);
  } else if (error == simdjson::STRING_ERROR && walk.met == Met::String) {
    BadEscape bad = findBadEscape(text.substr(walk.offset));
    if (bad.offset != kNotFound) {
      if (bad.loneSurrogate) {
        fault.path = walk.path;
        fault.message = "the escape '" + std::string(token.substr(bad.offset, bad.length)) +
                        "' is half of a surrogate pair without its other half";
      }
      return located(fault, walk.offset + bad.offset, bad.length);
    }
  }
  return located(fault, walk.offset, walk.length);
}

}  // namespace

size_t stringTokenLength(std::string_view text) {
  for (size_t at = 1; at < text.size(); ++at) {
    if (text[at] == '\\')
      ++at;
    else if (text[at] == '"')
      return at + 1;
  }
  return text.size();
}

ParseFault findParseFault(std::string_view text, error_code error, size_t maxCapacity,
                          size_t maxDepth) {
  ParseFault fault;
  fault.path = pathText(nullptr, 0);
  switch (error) {
    case simdjson::MEMALLOC:
      fault.message = withDetail("there is not enough memory to parse the text", error);
      return fault;
    case simdjson::CAPACITY:
      fault.message = withDetail("the text of " + std::to_string(text.size()) +
                                     " bytes is too large: at most " + std::to_string(maxCapacity) +
                                     " bytes can be parsed",
                                 error);
      return fault;
    case simdjson::EMPTY:
      fault.message = withDetail("the text is empty", error);
      return located(fault, 0, 0);
    case simdjson::UTF8_ERROR:
      fault.message = withDetail("the text is not valid UTF-8", error);
      return located(fault, firstInvalidUTF8(text), 1);
    case simdjson::UNESCAPED_CHARS:
      fault.message = withDetail("the text is not JSON", error);
      return located(fault, firstUnescapedControl(text), 1);
    case simdjson::UNCLOSED_STRING:
      fault.message = withDetail("the text ends before its JSON value does", error);
      return located(fault, contentEnd(text), 0);
    default:
      return findByWalk(text, error, maxDepth);
  }
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
