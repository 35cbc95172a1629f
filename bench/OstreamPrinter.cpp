/*
 * Writes a tree as indented text by recursion: one line for each node, and a label line above each
 * non-empty group of children such as the operands. print writes the prefix, opens a level in
 * lastFlags, hands the node to the printNode overload for its class and closes the level again.
 * That overload finishes its own line before it prints children, which come back through print.
 * The stack of flags is the state the methods share, and printPrefix draws the branches from it.
 */
#include "OstreamPrinter.h"

#include <optional>
#include <vector>

namespace tesk_bench {
namespace {

using namespace vorn;
using namespace vorn::tesk::ast;

// A StringRef carries its length and need not end in a zero byte, so the bytes are written by
// count.
std::ostream &operator<<(std::ostream &os, StringRef text) {
  return os.write(text.data(), std::streamsize(text.size()));
}

class OstreamPrinter {
 public:
  explicit OstreamPrinter(std::ostream &os) : os(os) {}

  // A null node still gets a prefix and a line of its own, but opens no level. For any other node
  // the level pushed here starts as false, which printRun relies on.
  void print(const Node *node) {
    printPrefix();
    os << '-';
    if (!node) {
      os << "<<NULL>>\n";
      return;
    }
    lastFlags.push_back(false);
// Each entry of the included list becomes an if with a trailing else, so the first matching class
// wins and the empty braces close the chain. The static type of n selects the overload, so a class
// added to the list needs a printNode that accepts it.
#define NODE(Class, Base)                    \
  if (const auto *n = dyn_cast<Class>(node)) \
    printNode(n);                            \
  else
#include "ast/NodeKinds.def"
    {}
    lastFlags.pop_back();
  }

 private:
  // Each outer level takes two columns, blank once its last child has been reached and a bar while
  // siblings follow. Flags {true, false} give two blanks and then " |", which print completes with
  // '-'. The root has no flags and so no prefix.
  void printPrefix() {
    if (lastFlags.empty()) return;
    for (size_t i = 0; i + 1 < lastFlags.size(); ++i) os << (lastFlags[i] ? "  " : " |");
    os << (lastFlags.back() ? " `" : " |");
  }
  void header(const char *className, const Node *node) {
    os << className << ' ' << static_cast<const void *>(node);
  }
  // The flag stays set until the level is popped, so no plain print may follow on the same level.
  // A labelled group may, since printChildren sets the flag itself.
  void printLast(const Node *child) {
    lastFlags.back() = true;
    print(child);
  }
  // For optional children: a null one leaves no line, where printLast would write <<NULL>>.
  void printLastIfPresent(const Node *child) {
    if (child) printLast(child);
  }
  // These two overloads let printRun take arrays of node pointers and arrays of ConstraintRef
  // alike.
  static const Node *asNode(const Node *node) { return node; }
  static const Node *asNode(const ConstraintRef &ref) { return ref.constraint; }
  template <typename T>
  void printRun(ArrayRef<T> elements) {
    // Only the final element raises the flag: three elements are printed with false, false, true.
    // An empty array prints nothing.
    for (size_t i = 0; i != elements.size(); ++i) {
      if (i + 1 == elements.size()) lastFlags.back() = true;
      print(asNode(elements[i]));
    }
  }
  // Adds a label line and prints the elements one level below it. The label is always drawn as a
  // last branch, so several groups in a row look alike. An empty group leaves out its label too.
  template <typename T>
  void printChildren(const char *label, ArrayRef<T> elements) {
    if (elements.empty()) return;
    // The level is remembered by index because the push_back below may move the vector's storage.
    size_t index = lastFlags.size() - 1;
    bool saved = lastFlags[index];
    lastFlags[index] = true;
    printPrefix();
    os << label << "`\n";
    lastFlags.push_back(false);
    printRun(elements);
    lastFlags.pop_back();
    lastFlags[index] = saved;
  }
  void name(const Decl *decl) {
    if (const Name *n = decl->getName())
      os << n->getName();
    else
      os << "<<NULL>>";
  }
  void typeField(Type type) {
    os << " Type<";
    printType(type);
    os << '>';
  }
  void printType(Type type);
  void escaped(StringRef text);
  template <typename UserDeclT>
  void printUserDecl(const UserDeclT *node);

  void printNode(const CompoundStmt *n) {
    header("CompoundStmt", n);
    os << '\n';
    printRun(n->getChildren());
  }
  void printNode(const EraseStmt *n) {
    header("EraseStmt", n);
    os << '\n';
    printLast(n->getRootOp());
  }
  void printNode(const LetStmt *n) {
    header("LetStmt", n);
    os << '\n';
    printLast(n->getVarDecl());
  }
  void printNode(const ReplaceStmt *n) {
    header("ReplaceStmt", n);
    os << '\n';
    printLast(n->getRootOp());
    printChildren("ReplValues", n->getReplValues());
  }
  void printNode(const ReturnStmt *n) {
    header("ReturnStmt", n);
    os << '\n';
    printLast(n->getResultExpr());
  }
  void printNode(const RewriteStmt *n) {
    header("RewriteStmt", n);
    os << '\n';
    // The root comes first with the flag still false, so its branch is drawn with a bar down to
    // the body.
    print(n->getRootOp());
    printLast(n->getBody());
  }
  void printNode(const AttributeExpr *n) {
    header("AttributeExpr", n);
    os << " Value<\"" << n->getValue() << "\">\n";
  }
  void printNode(const CallExpr *n) {
    header("CallExpr", n);
    typeField(n->getType());
    if (n->isNegated()) os << " Negated";
    os << '\n';
    printLast(n->getCallable());
    printChildren("Arguments", n->getArguments());
  }
  void printNode(const DeclRefExpr *n) {
    header("DeclRefExpr", n);
    typeField(n->getType());
    os << '\n';
    printLast(n->getDecl());
  }
  void printNode(const MemberAccessExpr *n) {
    header("MemberAccessExpr", n);
    os << " Member<" << n->getMemberName() << '>';
    typeField(n->getType());
    os << '\n';
    printLast(n->getParentExpr());
  }
  void printNode(const OperationExpr *n) {
    header("OperationExpr", n);
    typeField(n->getType());
    os << '\n';
    printLast(n->getNameDecl());
    printChildren("Operands", n->getOperands());
    printChildren("Result Types", n->getResultTypes());
    printChildren("Attributes", n->getAttributes());
  }
  void printNode(const RangeExpr *n) {
    header("RangeExpr", n);
    typeField(n->getType());
    os << '\n';
    printRun(n->getElements());
  }
  void printNode(const TupleExpr *n) {
    header("TupleExpr", n);
    typeField(n->getType());
    os << '\n';
    printRun(n->getElements());
  }
  void printNode(const TypeExpr *n) {
    header("TypeExpr", n);
    os << " Value<\"" << n->getValue() << "\">\n";
  }
  void printNode(const AttrConstraintDecl *n) {
    header("AttrConstraintDecl", n);
    os << '\n';
    printLastIfPresent(n->getTypeExpr());
  }
  void printNode(const OpConstraintDecl *n) {
    header("OpConstraintDecl", n);
    os << '\n';
    printLast(n->getNameDecl());
  }
  void printNode(const TypeConstraintDecl *n) {
    header("TypeConstraintDecl", n);
    os << '\n';
  }
  void printNode(const TypeRangeConstraintDecl *n) {
    header("TypeRangeConstraintDecl", n);
    os << '\n';
  }
  void printNode(const UserConstraintDecl *n) {
    header("UserConstraintDecl", n);
    printUserDecl(n);
  }
  void printNode(const ValueConstraintDecl *n) {
    header("ValueConstraintDecl", n);
    os << '\n';
    printLastIfPresent(n->getTypeExpr());
  }
  void printNode(const ValueRangeConstraintDecl *n) {
    header("ValueRangeConstraintDecl", n);
    os << '\n';
    printLastIfPresent(n->getTypeExpr());
  }
  void printNode(const NamedAttributeDecl *n) {
    header("NamedAttributeDecl", n);
    os << " Name<";
    name(n);
    os << ">\n";
    printLast(n->getValue());
  }
  void printNode(const OpNameDecl *n) {
    header("OpNameDecl", n);
    // An operation name without a value drops the whole field, whereas a VariableDecl without a
    // name shows Name<<<NULL>>>.
    if (n->getName()) {
      os << " Name<";
      name(n);
      os << '>';
    }
    os << '\n';
  }
  void printNode(const PatternDecl *n) {
    header("PatternDecl", n);
    if (n->getName()) {
      os << " Name<";
      name(n);
      os << '>';
    }
    // The test is for presence, not value: a benefit of 0 is still printed as Benefit<0>.
    if (std::optional<uint16_t> benefit = n->getBenefit()) os << " Benefit<" << *benefit << '>';
    if (n->hasRecursion()) os << " Recursion";
    os << '\n';
    printLast(n->getBody());
  }
  void printNode(const UserRewriteDecl *n) {
    header("UserRewriteDecl", n);
    printUserDecl(n);
  }
  void printNode(const VariableDecl *n) {
    header("VariableDecl", n);
    os << " Name<";
    name(n);
    os << '>';
    typeField(n->getType());
    os << '\n';
    printLastIfPresent(n->getInitExpr());
    printChildren("Constraints", n->getConstraints());
  }
  void printNode(const Module *n) {
    header("Module", n);
    os << '\n';
    printRun(n->getChildren());
  }

  std::ostream &os;
  // One entry for each open level, outermost first; true means the last child there has been
  // reached. Each push is matched by a pop, so the vector is empty again when the root is done.
  std::vector<bool> lastFlags;
};

// Recurses for ranges and tuples: a range of values becomes ValueRange. A tuple of a value named a
// and an unnamed calc.add operation becomes Tuple<a: Value, Op<calc.add>>.
void OstreamPrinter::printType(Type type) {
  if (!type) {
    os << "Type<NULL>";
  } else if (isa<AttributeType>(type)) {
    os << "Attr";
  } else if (isa<ConstraintType>(type)) {
    os << "Constraint";
  } else if (auto op = dyn_cast<OperationType>(type)) {
    os << "Op";
    if (std::optional<StringRef> opName = op.getName()) os << '<' << *opName << '>';
  } else if (auto range = dyn_cast<RangeType>(type)) {
    printType(range.getElementType());
    os << "Range";
  } else if (isa<RewriteType>(type)) {
    os << "Rewrite";
  } else if (auto tuple = dyn_cast<TupleType>(type)) {
    os << "Tuple<";
    ArrayRef<Type> types = tuple.getElementTypes();
    ArrayRef<StringRef> names = tuple.getElementNames();
    for (size_t i = 0; i != types.size() && i != names.size(); ++i) {
      if (i != 0) os << ", ";
      if (!names[i].empty()) os << names[i] << ": ";
      printType(types[i]);
    }
    os << '>';
  } else if (isa<TypeType>(type)) {
    os << "Type";
  } else if (isa<ValueType>(type)) {
    os << "Value";
  }
}

// Keeps a code block on one line: a newline, 0x0A, becomes \0A and a backslash is doubled.
void OstreamPrinter::escaped(StringRef text) {
  static const char hexDigits[] = "0123456789ABCDEF";
  for (char c : text) {
    // Without the cast, a byte from 0x80 up could be negative where char is signed, and the shift
    // would give a negative index into hexDigits.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '\\')
      os << "\\\\";
    else if (byte >= 0x20 && byte < 0x7F)
      os << c;
    else
      os << '\\' << hexDigits[byte >> 4] << hexDigits[byte & 15];
  }
}

// Shared by constraints and rewrites; the caller has already written the header. The body goes
// last because printLastIfPresent leaves the flag set.
template <typename UserDeclT>
void OstreamPrinter::printUserDecl(const UserDeclT *n) {
  os << " Name<";
  name(n);
  os << "> ResultType<";
  printType(n->getResultType());
  os << '>';
  if (std::optional<StringRef> code = n->getCodeBlock()) {
    os << " Code<";
    escaped(*code);
    os << '>';
  }
  os << '\n';
  printChildren("Inputs", n->getInputs());
  printChildren("Results", n->getResults());
  printLastIfPresent(n->getBody());
}

}  // namespace

// A fresh printer for each call starts with no open levels, so any node can serve as the root.
void printWithOstream(const Node *root, std::ostream &os) { OstreamPrinter(os).print(root); }

}  // namespace tesk_bench
