/*
 * Holds the library's answers against the ones the model predicts and hands each comparison to
 * CHECK. The functions keep no state between calls: they read the model and the nodes, types or
 * scopes passed in, so whatever they ask the model about must have been recorded there first. The
 * dump takes the most work: it is printed to a string and then parsed line by line against a stack
 * of lines still expected.
 */
#include "TreeChecks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>

#include "FuzzCheck.h"
#include "support/raw_ostream.h"

namespace tree_fuzz {

// The kinds table expands the NODE block once per kind, and matches counts the kinds that claim
// the node. Categories overlap: an expression kind carries kStmt | kExpr, so it has to pass
// isa<Stmt> as well.
void checkKind(const Node *node, Kind kind) {
  int matches = 0;
#define NODE(Class, Base)                             \
  if (isa<Class>(node)) {                             \
    CHECK(kind == Kind::Class);                       \
    CHECK(node->getTypeID() == TypeID::get<Class>()); \
    CHECK(dyn_cast<Class>(node) == node);             \
    ++matches;                                        \
  } else {                                            \
    CHECK(dyn_cast<Class>(node) == nullptr);          \
  }
#include "ast/NodeKinds.def"
  CHECK(matches == 1);
  uint8_t category = kKindCategories[size_t(kind)];
  CHECK(isa<Stmt>(node) == bool(category & kStmt));
  CHECK(isa<Expr>(node) == bool(category & kExpr));
  CHECK(isa<Decl>(node) == bool(category & kDecl));
  CHECK(isa<ConstraintDecl>(node) == bool(category & kConstraintDecl));
}

void checkTypeKind(Type type, int expected) {
  // The array order gives expected its meaning: with 4, isa<ValueType> must hold and the other
  // seven tests must fail.
  bool kinds[] = {isa<AttributeType>(type), isa<ConstraintType>(type), isa<RewriteType>(type),
                  isa<TypeType>(type),      isa<ValueType>(type),      isa<OperationType>(type),
                  isa<RangeType>(type),     isa<TupleType>(type)};
  for (int i = 0; i != 8; ++i) CHECK(kinds[i] == (i == expected));
}

void checkRefinement(const TreeModel &model, Type a, Type b) {
  Type expected;
  // Equality goes first: the same named operation passed twice would otherwise reach the
  // both-named case and expect null.
  if (a == b) {
    expected = a;
  } else if (a && b) {
    const TypeInfo &infoA = model.typeInfoOf(a);
    const TypeInfo &infoB = model.typeInfoOf(b);
    if (infoA.isOperation && infoB.isOperation) {
      if (!infoB.named)
        expected = a;
      else if (!infoA.named)
        expected = b;
    }
  }
  CHECK(a.refineWith(b) == expected);
}

void checkWalk(const TreeModel &model, const Node *root) {
  std::vector<const Node *> walked;
  root->walk([&](const Node *node) { walked.push_back(node); });
  CHECK(walked == model.expectedWalk(root));
}

namespace {

// Splits a line into its prefix depth and the rest; every segment before the last is " |" or
// "  ", the last one " |" or " `".
StringRef splitPrefix(StringRef line, uint32_t &depth) {
  depth = 0;
  const char *p = line.data();
  size_t i = 0;
  bool last = false;
  // For " | `-X" the loop takes " |" and then " `", which gives depth 2 and the rest "-X". A
  // backquote segment ends the prefix.
  while (!last && i + 1 < line.size() && p[i] == ' ') {
    char c = p[i + 1];
    if (c != '|' && c != ' ' && c != '`') break;
    if (c == '`') last = true;
    i += 2;
    ++depth;
  }
  // A blank segment cannot come last. The depth test also keeps i - 1 from wrapping at zero.
  if (depth > 0) CHECK(p[i - 1] != ' ');
  return line.drop_front(i);
}

}  // namespace

void checkDump(const TreeModel &model, const Node *root) {
  std::string text;
  raw_string_ostream os(text);
  root->print(os);

  enum class LineKind : uint8_t { NodeLine, Marker, Label };
  struct Expected {
    LineKind kind;
    const Node *node;
    const char *label;
    uint32_t depth;
  };
  // The top of this stack is the next line expected. Popping a node line pushes the lines of its
  // children, which follows pre-order without recursion. The work grows with the expanded dump, so
  // fitsDump is the test to make beforehand.
  std::vector<Expected> pending = {{LineKind::NodeLine, root, nullptr, 0}};
  size_t pos = 0;
  while (!pending.empty()) {
    Expected expected = pending.back();
    pending.pop_back();
    size_t end = text.find('\n', pos);
    // A final line without its newline fails here.
    CHECK(end != std::string::npos);
    StringRef line(text.data() + pos, end - pos);
    pos = end + 1;
    uint32_t depth;
    StringRef rest = splitPrefix(line, depth);
    CHECK(depth == expected.depth);
    if (expected.kind == LineKind::Marker) {
      CHECK(rest == "-<<NULL>>");
      continue;
    }
    if (expected.kind == LineKind::Label) {
      CHECK(rest == (std::string(expected.label) + "`"));
      continue;
    }
    const ModelNode &node = model.at(expected.node);
    char head[128];
    std::snprintf(head, sizeof(head), "-%s 0x%" PRIxPTR, kKindNames[size_t(node.kind)],
                  reinterpret_cast<uintptr_t>(expected.node));
    CHECK(rest.starts_with(head));
    // The address must end here, otherwise 0x10 would accept a line for 0x100. Details after the
    // space are not compared.
    CHECK(rest.size() == std::strlen(head) || rest[std::strlen(head)] == ' ');
    // Children go on the stack last to first.
    uint32_t d = expected.depth;
    for (auto item = node.items.rbegin(); item != node.items.rend(); ++item) {
      switch (item->form) {
        case Form::Required:
        case Form::Optional:
          if (item->nodes[0])
            pending.push_back({LineKind::NodeLine, item->nodes[0], nullptr, d + 1});
          else if (item->form == Form::Required)
            pending.push_back({LineKind::Marker, nullptr, nullptr, d + 1});
          break;
        case Form::Run:
          for (auto e = item->nodes.rbegin(); e != item->nodes.rend(); ++e)
            pending.push_back({LineKind::NodeLine, *e, nullptr, d + 1});
          break;
        case Form::List:
          if (item->nodes.empty()) break;
          for (auto e = item->nodes.rbegin(); e != item->nodes.rend(); ++e)
            pending.push_back({LineKind::NodeLine, *e, nullptr, d + 2});
          // Pushed after its elements and so popped before them: under a node at depth 0 the label
          // is expected at 1 and the elements at 2.
          pending.push_back({LineKind::Label, nullptr, item->label, d + 1});
          break;
      }
    }
  }
  // Text left over after the last expected line fails here.
  CHECK(pos == text.size());
}

void checkTexts(const TreeModel &model) {
  for (const TextCheck &check : model.textChecks) {
    StringRef got = check.get();
    CHECK(got == StringRef(check.expected));
    // This reads one byte past the text, so it is limited to texts with a promised terminator; an
    // empty StringRef may have no storage behind it.
    if (check.withNul && !got.empty()) CHECK(got.data()[got.size()] == '\0');
  }
}

void checkDocComments(const TreeModel &model, const std::vector<Decl *> &decls) {
  for (const Decl *decl : decls) {
    auto it = model.docComments.find(decl);
    std::optional<StringRef> got = decl->getDocComment();
    // Presence is compared apart from the text, so an empty comment differs from none. Once this
    // holds, the iterator is valid whenever got has a value.
    CHECK(got.has_value() == (it != model.docComments.end()));
    if (got) CHECK(*got == StringRef(it->second));
  }
}

void checkLookup(const TreeModel &model, const DeclScope &scope, size_t index,
                 const std::string &key) {
  CHECK(scope.lookup(key) == model.expectedLookup(index, key));
}

}  // namespace tree_fuzz
