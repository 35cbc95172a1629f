// Writes the pages the browser test opens, each with what the browser must find on it, computed
// here by the library itself:
//   example.html, example.json   the example's module: its source, the tree's first places in
//                                walking order and, for every byte offset, findNodesAt's path
//   hostile.html, hostile.json   texts that are markup, and bytes that are not well-formed UTF-8,
//   hostile-at.json              with the same expectations as the example's
//   large.html, large.json       a tree of at least 100000 nodes, and its compact JSON form's size
//
//   tesk_ast_html_write_pages DIR
#include <fcntl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ExampleModule.h"
#include "ast/Context.h"
#include "ast/LocationIndex.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "ast/TreeHTML.h"
#include "ast/TreeJSON.h"
#include "ast/Types.h"
#include "json/TreeFields.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk;
using namespace vorn::tesk::ast;

namespace {

// Packs three bytes into 24 bits and writes them as four groups of six, with '=' for groups that
// have no input. The single byte "a", 0x61, becomes 0x610000, whose top groups are 24 and 16,
// giving "YQ==". The result needs no JSON escaping, whatever the bytes were.
std::string base64(StringRef bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Without the cast to unsigned char, a byte such as 0xff could be sign extended on its way to
    // unsigned.
    unsigned value = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) value |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
  }
  return out;
}

// Creates or truncates the file and lets the callback fill it. A failed open prints a message; a
// failed write shows only in the returned false. The directory must already exist.
bool writeFile(const std::string &path, function_ref<void(raw_ostream &)> write) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  // The stream takes over the descriptor and closes it when it goes out of scope.
  raw_fd_ostream os(fd, /*shouldClose=*/true);
  write(os);
  // Buffered bytes may fail only when they reach the file, so the flush has to come before the
  // error check.
  os.flush();
  return !os.hasError();
}

// Goes from the node's TypeID through the kind table to the JSON library's name for the kind.
const char *kindOf(const Node *node) {
  return json::kindName(ast::detail::NodeKindTable::get().lookup(node->getTypeID()));
}

// A node as the test names it: kind, begin, end, the offsets null without a range in `text`.
void writeNodeKeyFields(raw_ostream &os, const Node *node, StringRef text) {
  // Writes three fields without brackets, so that a caller can append more, as the walk rows do
  // with their types. Offsets count bytes, not characters, and the end is exclusive.
  SMRange loc = node->getLoc();
  const char *begin = loc.Start.getPointer(), *end = loc.End.getPointer();
  os << "\"" << kindOf(node) << "\",";
  // A null pointer means no location, and a pointer outside the text cannot be given as an offset
  // into it. An end equal to text.end() is accepted, since a range may reach the last byte.
  if (begin && end && begin >= text.begin() && end <= text.end() && begin <= end)
    os << long(begin - text.begin()) << ',' << long(end - text.begin());
  else
    os << "null,null";
}

// The printed types of a node's type fields, in field order.
struct TypeCollector {
  // Filled in the order in which json::visitFields calls type(). The other members take any
  // arguments and do nothing; they exist so that this class can serve as its visitor.
  std::vector<std::string> printed;
  // The rows show no null type.
  void type(json::Field, Type type) {
    if (!type) return;
    std::string text;
    raw_string_ostream os(text);
    type.print(os);
    printed.push_back(text);
  }
  template <typename... T>
  void name(T &&...) {}
  template <typename... T>
  void docComment(T &&...) {}
  template <typename... T>
  void text(T &&...) {}
  template <typename... T>
  void optionalText(T &&...) {}
  template <typename... T>
  void flag(T &&...) {}
  template <typename... T>
  void benefit(T &&...) {}
  template <typename... T>
  void child(T &&...) {}
  template <typename... T>
  void list(T &&...) {}
  template <typename... T>
  void constraints(T &&...) {}
  // Ignored like the rest, so types given this way do not appear in the expected rows.
  template <typename... T>
  void nativeInputTypes(T &&...) {}
};

// {"source": base64, "walk": [[kind, begin, end, [types]]...], "at": [path for each offset]},
// each path a list of [kind, begin, end]
void writeExpectations(raw_ostream &os, const Node *root, StringRef text) {
  os << "{\"source\":\"" << base64(text) << "\",\n\"walk\":[";
  bool first = true;
  // The rows follow the walk's visiting order, so a row's position is part of what is expected.
  root->walk([&](const Node *node) {
    os << (first ? "\n" : ",\n");
    first = false;
    os << '[';
    writeNodeKeyFields(os, node, text);
    TypeCollector types;
    json::visitFields(node, ast::detail::NodeKindTable::get().lookup(node->getTypeID()), types);
    os << ",[";
    for (size_t i = 0; i != types.printed.size(); ++i)
      os << (i ? "," : "") << "\"" << base64(types.printed[i]) << "\"";
    os << "]]";
  });
  os << "],\n\"at\":[";
  // Runs one step past the last byte, so a text of N bytes gives N + 1 paths and an empty text
  // gives one. An offset that no node covers gives an empty list.
  for (size_t offset = 0; offset <= text.size(); ++offset) {
    // The offset becomes a pointer into text, so text must be the same memory that the tree's
    // locations point into, not a copy of it.
    NodePath path = findNodesAt(root, SMLoc::getFromPointer(text.data() + offset));
    os << (offset ? ",\n[" : "\n[");
    for (size_t i = 0; i != path.size(); ++i) {
      os << (i ? ",[" : "[");
      writeNodeKeyFields(os, path[i], text);
      os << ']';
    }
    os << ']';
  }
  os << "]}\n";
}

bool writeExamplePage(const std::string &dir) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  // Diagnostics raised in this context are dropped.
  context.getDiagnosticEngine().setHandlerFn([](Diagnostic &) {});
  example::ExampleOperations operations;
  Module *module = example::buildExampleModule(context, operations);
  StringRef text = example::getExampleSource();
  SourceManager sources;
  sources.addBufferView("module.tesk", text);
  HTMLWriteOptions options;
  options.sources = &sources;
  options.title = "module.tesk";
  // The page and its expectations come from one module and one source text. The && skips the
  // second file when the first cannot be written.
  return writeFile(dir + "/example.html",
                   [&](raw_ostream &os) { writeTreeHTML(os, module, options); }) &&
         writeFile(dir + "/example.json",
                   [&](raw_ostream &os) { writeExpectations(os, module, text); });
}

// Names, a documentation comment, a code block and a source that are all markup, with a
// two-byte, a four-byte and a malformed byte sequence before the ranges that follow them.
constexpr char kHostileSource[] =
    "/// <img src=x onerror=alert(1)> caf\xc3\xa9 \xf0\x9f\x98\x80 \xff\n"
    "Constraint </script><script>alert(2)</script>(v: Value) [{ <!-- </script> }];\n"
    "Pattern <!--x--> { erase op<calc.add>; }\n";

bool writeHostilePage(const std::string &dir) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  // The length is given explicitly, less one for the terminator.
  StringRef text(kHostileSource, sizeof kHostileSource - 1);
  // Gives the range of the token's first occurrence. The token must occur in the text, since the
  // result of find is used unchecked, and an earlier copy of it would be picked instead.
  auto range = [&](StringRef token) {
    size_t at = text.find(token);
    return SMRange(SMLoc::getFromPointer(text.data() + at),
                   SMLoc::getFromPointer(text.data() + at + token.size()));
  };
  const char *constraintName = "</script><script>alert(2)</script>";
  const char *codeBlock = " <!-- </script> ";
  // Stops before the stray \xff that ends the source's first line, so the comment is well-formed
  // UTF-8 although the source is not.
  const char *docComment = "<img src=x onerror=alert(1)> caf\xc3\xa9 \xf0\x9f\x98\x80";
  const char *patternName = "<!--x-->";
  VariableDecl *v = VariableDecl::create(context, Name::create(context, "v", range("v:")),
                                         ValueType::get(context), nullptr, {});
  VariableDecl *inputs[] = {v};
  auto *constraint = UserConstraintDecl::createImpl(
      context, Name::create(context, constraintName, range(constraintName)), inputs, {}, {},
      StringRef(codeBlock), nullptr, TupleType::get(context));
  constraint->setDocComment(context, docComment);
  auto *opName = OpNameDecl::create(context, Name::create(context, "calc.add", range("calc.add")));
  auto *op = OperationExpr::create(context, range("op<calc.add>"), nullptr, opName, {}, {}, {});
  Stmt *statements[] = {EraseStmt::create(context, range("erase op<calc.add>"), op)};
  auto *body = CompoundStmt::create(context, range("{ erase op<calc.add>; }"), statements);
  auto *pattern = PatternDecl::create(context, range("Pattern <!--x--> { erase op<calc.add>; }"),
                                      &Name::create(context, patternName, range(patternName)),
                                      std::nullopt, false, body);
  Decl *decls[] = {constraint, pattern};
  Module *module = Module::create(context, SMLoc::getFromPointer(text.data()), decls);

  SourceManager sources;
  sources.addBufferView("<b>hostile</b>.tesk", text);
  HTMLWriteOptions options;
  options.sources = &sources;
  options.title = "</title><script>alert(3)</script>";
  return writeFile(dir + "/hostile.html",
                   [&](raw_ostream &os) { writeTreeHTML(os, module, options); }) &&
         writeFile(dir + "/hostile-at.json",
                   [&](raw_ostream &os) { writeExpectations(os, module, text); }) &&
         writeFile(dir + "/hostile.json", [&](raw_ostream &os) {
           // Only position tells these texts apart: constraint name, pattern name, code block,
           // documentation comment, page title, buffer name.
           os << "{\"texts\":[\"" << base64(constraintName) << "\",\"" << base64(patternName)
              << "\",\"" << base64(codeBlock) << "\",\"" << base64(docComment) << "\",\""
              << base64(options.title) << "\",\"" << base64("<b>hostile</b>.tesk") << "\"]}\n";
         });
}

// Patterns of 40 lines "  let vN = op<calc.add>(vM);", each a LetStmt, a VariableDecl, an
// OperationExpr, its OpNameDecl and an operand referring to the variable before: five nodes a line.
bool writeLargePage(const std::string &dir, unsigned minNodes) {
  // The extra line makes up for the division's remainder and for the first line, which has no
  // operand node. For 100000 this gives 20001 lines, or 100004 nodes before the patterns and their
  // bodies are counted.
  unsigned lines = minNodes / 5 + 1;
  std::string text;
  std::vector<std::pair<size_t, size_t>> marks;  // where each line's name and operation start
  for (unsigned i = 0; i < lines; ++i) {
    if (i % 40 == 0) text += "Pattern P" + std::to_string(i / 40) + " {\n";
    std::string name = "v" + std::to_string(i);
    text += "  let " + name + " = op<calc.add>(v" + std::to_string(i ? i - 1 : 0) + ");\n";
    if (i % 40 == 39 || i + 1 == lines) text += "}\n";
  }
  qorv::Context qorvContext;
  Context context(qorvContext);
  // Locations are raw pointers into text, so the string must be complete by now; appending to it
  // later could move the buffer and leave them dangling.
  auto at = [&](size_t begin, size_t end) {
    return SMRange(SMLoc::getFromPointer(text.data() + begin),
                   SMLoc::getFromPointer(text.data() + end));
  };
  std::vector<Decl *> patterns;
  std::vector<Stmt *> statements;
  // Not reset between patterns, so the first operand of P1 refers to v39, declared in P0.
  VariableDecl *previous = nullptr;
  size_t patternStart = 0;
  size_t cursor = 0;
  // Walks the text again with the same line numbering, finding each range by searching from
  // cursor. Both loops must agree on the layout of a line and on where patterns open and close.
  for (unsigned i = 0; i < lines; ++i) {
    if (i % 40 == 0) {
      patternStart = cursor;
      cursor = text.find('\n', cursor) + 1;
    }
    size_t lineEnd = text.find('\n', cursor);
    // Adding 4 skips "let ". In the first line, let is at offset 15, the name at 19 to 21 and the
    // operation at 24.
    size_t let = text.find("let", cursor), name = let + 4;
    size_t nameEnd = text.find(' ', name), op = text.find("op<", cursor);
    size_t operand = text.find('(', op) + 1, operandEnd = text.find(')', op);
    // op + 3 skips "op<", and the eight characters of calc.add end at op + 11.
    auto *opName =
        OpNameDecl::create(context, Name::create(context, "calc.add", at(op + 3, op + 11)));
    std::vector<Expr *> operands;
    // The very first line has no variable before it, so its operation gets no operand, although
    // its text shows v0 there.
    if (previous)
      operands.push_back(
          DeclRefExpr::create(context, at(operand, operandEnd), previous, ValueType::get(context)));
    auto *expr =
        OperationExpr::create(context, at(op, operandEnd + 1), nullptr, opName, operands, {}, {});
    auto *var = VariableDecl::create(
        context,
        Name::create(context, StringRef(text.data() + name, nameEnd - name), at(name, nameEnd)),
        expr->getType(), expr, {});
    // lineEnd - 1 is the position of the semicolon, which the exclusive end leaves out of the
    // statement's range.
    statements.push_back(LetStmt::create(context, at(let, lineEnd - 1), var));
    previous = var;
    cursor = lineEnd + 1;
    if (i % 40 == 39 || i + 1 == lines) {
      size_t close = text.find('}', cursor);
      auto *body =
          CompoundStmt::create(context, at(text.find('{', patternStart), close + 1), statements);
      // The name follows the eight characters of "Pattern ".
      size_t nameAt = patternStart + 8;
      auto &patternName =
          Name::create(context, StringRef(text.data() + nameAt, text.find(' ', nameAt) - nameAt),
                       at(nameAt, text.find(' ', nameAt)));
      patterns.push_back(PatternDecl::create(context, at(patternStart, close + 1), &patternName,
                                             std::nullopt, false, body));
      statements.clear();
      // Skips the brace and its newline, which puts cursor on the next pattern's header.
      cursor = close + 2;
    }
  }
  Module *module = Module::create(context, SMLoc::getFromPointer(text.data()), patterns);
  size_t numNodes = 0;
  module->walk([&](const Node *) { ++numNodes; });
  SourceManager sources;
  sources.addBufferView("large.tesk", text);
  std::string json;
  {
    // The inner block ends the stream's life before the size of json is read.
    raw_string_ostream os(json);
    JSONWriteOptions options;
    options.sources = &sources;
    writeTreeJSON(os, module, options);
  }
  HTMLWriteOptions options;
  options.sources = &sources;
  return writeFile(dir + "/large.html",
                   [&](raw_ostream &os) { writeTreeHTML(os, module, options); }) &&
         writeFile(dir + "/large.json", [&](raw_ostream &os) {
           os << "{\"nodes\":" << (unsigned long)numNodes
              << ",\"compactJSONBytes\":" << (unsigned long)json.size()
              << ",\"sourceBytes\":" << (unsigned long)text.size() << "}\n";
         });
}

}  // namespace

// Exits with 2 for wrong usage and 1 when a file could not be written; the first failure skips the
// remaining pages.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  return writeExamplePage(dir) && writeHostilePage(dir) && writeLargePage(dir, 100000) ? 0 : 1;
}
