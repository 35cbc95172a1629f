// The JSON round trip of a fuzzed tree: written, read back and written again, the two texts must
// be the same bytes, and the copy must have as many distinct nodes and types, and the same dump
// (addresses aside) when the caller can afford to print it and every text was valid UTF-8. A tree
// that may hold null required children is either read back the same way or refused with exactly one
// error.
#ifndef TESK_AST_FUZZ_JSONROUNDTRIP_H
#define TESK_AST_FUZZ_JSONROUNDTRIP_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreeJSON.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/JSONString.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace json_round_trip {

using namespace vorn;
using namespace vorn::tesk::ast;

[[noreturn]] inline void fail(const char *what, int line) {
  std::fprintf(stderr, "tesk-ast fuzzer: JSON round trip check failed at line %d: %s\n", line,
               what);
  std::abort();
}
#define JSON_CHECK(cond)                                 \
  do {                                                   \
    if (!(cond)) json_round_trip::fail(#cond, __LINE__); \
  } while (0)

inline std::string write(const Node *root, const SourceManager &sources) {
  std::string text;
  raw_string_ostream os(text);
  JSONWriteOptions options;
  options.sources = &sources;
  writeTreeJSON(os, root, options);
  return text;
}

// Each distinct "0x..." address becomes its order of first appearance.
inline std::string normalizedDump(const Node *root) {
  std::string text, result;
  raw_string_ostream os(text);
  root->print(os);
  std::map<std::string, size_t> labels;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "0x") == 0) {
      size_t end = i + 2;
      while (end < text.size() && isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      auto inserted = labels.emplace(text.substr(i, end - i), labels.size());
      result += "A" + std::to_string(inserted.first->second);
      i = end;
    } else {
      result += text[i++];
    }
  }
  return result;
}

// A text as the writer writes it: every byte outside well-formed UTF-8 replaced by U+FFFD, so that
// names which differ only in such bytes are one name once read back.
inline std::string asWritten(StringRef text) {
  std::string written;
  raw_string_ostream os(written);
  writeJSONString(os, text);
  os.flush();
  return written;
}

// Numbers types by their structure as they read back: the kind, names as written, and the
// numbers of their parts. Operation definitions are not written, so two types that differ only
// in theirs are one type once read back. Parts are numbered first with a stack of its own, and each
// handle once, so that types nested deep or sharing parts cost their size, not their printed
// text's.
class TypeNumbering {
 public:
  // The null type, which a part may be too, has a number of its own.
  static constexpr size_t kNull = SIZE_MAX;

  size_t number(Type type) {
    if (!type) return kNull;
    std::vector<std::pair<Type, bool>> stack = {{type, false}};
    while (!stack.empty()) {
      auto [top, partsDone] = stack.back();
      stack.pop_back();
      if (numbers.count(top.getAsOpaquePointer())) continue;
      if (!partsDone) {
        stack.push_back({top, true});
        for (Type part : parts(top))
          if (part && !numbers.count(part.getAsOpaquePointer())) stack.push_back({part, false});
        continue;
      }
      auto inserted = keys.emplace(key(top), keys.size());
      numbers.emplace(top.getAsOpaquePointer(), inserted.first->second);
    }
    return numbers.at(type.getAsOpaquePointer());
  }

 private:
  static std::vector<Type> parts(Type type) {
    if (RangeType::classof(type)) return {RangeType(type.getImpl()).getElementType()};
    if (TupleType::classof(type)) {
      ArrayRef<Type> elements = TupleType(type.getImpl()).getElementTypes();
      return std::vector<Type>(elements.begin(), elements.end());
    }
    return {};
  }

  std::string key(Type type) const {
    std::string key =
        std::to_string(reinterpret_cast<uintptr_t>(type.getTypeID().getAsOpaquePointer()));
    if (OperationType::classof(type)) {
      std::optional<StringRef> name = OperationType(type.getImpl()).getName();
      key += name ? "+" + asWritten(*name) : "-";
    } else if (RangeType::classof(type)) {
      key += "/" + std::to_string(numberOf(RangeType(type.getImpl()).getElementType()));
    } else if (TupleType::classof(type)) {
      TupleType tuple(type.getImpl());
      for (size_t i = 0; i != tuple.size(); ++i) {
        std::string name = asWritten(tuple.getElementNames()[i]);
        key += "/" + std::to_string(name.size()) + ":" + name + "=" +
               std::to_string(numberOf(tuple.getElementTypes()[i]));
      }
    }
    return key;
  }
  size_t numberOf(Type part) const { return part ? numbers.at(part.getAsOpaquePointer()) : kNull; }

  std::unordered_map<const void *, size_t> numbers;
  std::map<std::string, size_t> keys;
};

// Distinct nodes, and distinct types of the nodes as they read back (see TypeNumbering).
inline std::pair<size_t, size_t> census(const Node *root) {
  size_t nodes = 0;
  TypeNumbering numbering;
  std::set<size_t> types;
  auto add = [&](Type type) { types.insert(type ? numbering.number(type) : SIZE_MAX); };
  root->walk([&](const Node *node) {
    ++nodes;
    if (auto *expr = dyn_cast<Expr>(node)) add(expr->getType());
    if (auto *var = dyn_cast<VariableDecl>(node)) add(var->getType());
  });
  return {nodes, types.size()};
}

inline void check(const Node *root, StringRef sourceText, bool mayHaveNullChildren,
                  bool compareDumps) {
  SourceManager sources;
  sources.addBufferView("fuzz.tesk", sourceText);
  std::string first = write(root, sources);

  qorv::Context qorvContext;
  Context context(qorvContext);
  unsigned errors = 0;
  std::string message;
  context.getDiagnosticEngine().setHandlerFn([&](Diagnostic &diag) {
    ++errors;
    message = diag.getMessage().str();
  });
  JSONReadOptions options;
  options.sources = &sources;
  Node *copy = readTreeJSON(context, first, options);
  if (!copy) {
    JSON_CHECK(mayHaveNullChildren);
    JSON_CHECK(errors == 1);
    JSON_CHECK(message.find(": null where ") != std::string::npos);
    return;
  }
  JSON_CHECK(errors == 0);
  JSON_CHECK(write(copy, sources) == first);
  JSON_CHECK(census(copy) == census(root));
  // Invalid UTF-8 is written as U+FFFD, so a tree with such text reads back with other text.
  bool textsKept = first.find("\xEF\xBF\xBD") == std::string::npos;
  if (compareDumps && textsKept) JSON_CHECK(normalizedDump(copy) == normalizedDump(root));
}

}  // namespace json_round_trip

#endif  // TESK_AST_FUZZ_JSONROUNDTRIP_H
