// What the tree fuzzer knows of what it built, recorded as it builds: each node's kind and child
// positions, the walk and dump that follow from them, every type handle it asked for, the texts
// nodes must have copied, the documentation comments and the scopes' declarations. The checks
// compare the library's answers with this.
#ifndef TESK_AST_FUZZ_TREEMODEL_H
#define TESK_AST_FUZZ_TREEMODEL_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast/Nodes.h"
#include "ast/Types.h"

namespace tree_fuzz {

using namespace vorn;
using namespace vorn::tesk::ast;

// Bounds of what a dump may expand to (shared subtrees are printed in full at every occurrence,
// so the dump can be exponential in the tree).
constexpr uint64_t kMaxDumpLines = 20000;
constexpr uint64_t kMaxDumpBytes = 1u << 20;
constexpr uint32_t kMaxDumpHeight = 1500;
constexpr uint64_t kSaturated = uint64_t(1) << 40;

inline uint64_t satAdd(uint64_t a, uint64_t b) { return a + b > kSaturated ? kSaturated : a + b; }
inline uint64_t satMul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kSaturated / b ? kSaturated : a * b;
}

// The kinds and their categories, from the kinds table.
enum class Kind : uint8_t {
#define NODE(Class, Base) Class,
#include "ast/NodeKinds.def"
};
constexpr const char *kKindNames[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
};
enum : uint8_t { kStmt = 1, kExpr = 2, kDecl = 4, kConstraintDecl = 8 };
constexpr uint8_t kKindCategories[] = {
#define NODE(Class, Base) 0,
#define STMT(Class, Base) kStmt,
#define EXPR(Class, Base) kStmt | kExpr,
#define DECL(Class, Base) kDecl,
#define CONSTRAINT_DECL(Class, Base) kDecl | kConstraintDecl,
#include "ast/NodeKinds.def"
};

// How the printer treats a child position: a required child prints a marker when null, an
// optional one prints nothing, a run hangs its elements under the node, and a labelled list
// prints its label line first when it is not empty.
enum class Form : uint8_t { Required, Optional, Run, List };
struct Item {
  Form form;
  const char *label;
  std::vector<const Node *> nodes;
};

struct ModelNode {
  Kind kind;
  std::vector<Item> items;
  std::vector<const Node *> walkChildren;  // non-null children in walking order
  uint64_t lines = 0;                      // dump lines of the subtree
  uint64_t bytes = 0;                      // upper bound of its dump bytes at depth 0
  uint32_t height = 0;
};

// What the harness knows of a type it asked for.
struct TypeInfo {
  uint64_t textBound;
  bool isOperation = false;
  bool named = false;
};

struct ScopeModel {
  int parent;
  std::map<std::string, Decl *> decls;
};

// A text a node must still have at the end: its own copy, whatever happened to the caller's.
struct TextCheck {
  std::function<StringRef()> get;
  std::string expected;
  bool withNul;
};

class TreeModel {
 public:
  // Records a node whose children are all recorded already, so their sizes are known.
  void record(const Node *node, Kind kind, std::vector<Item> items, uint64_t detailBytes);
  const ModelNode &at(const Node *node) const { return models.at(node); }
  // Every node recorded, in the order of recording.
  const std::vector<const Node *> &nodes() const { return order; }
  // What `root->walk` must visit: pre-order, each node once.
  std::vector<const Node *> expectedWalk(const Node *root) const;
  // Whether the node's dump is small enough to check.
  bool fitsDump(const Node *node) const;

  // Equal keys give equal handles and distinct keys distinct handles.
  void noteType(const std::string &key, Type type, TypeInfo info);
  const TypeInfo &typeInfoOf(Type type) const { return typeInfo.at(type.getAsOpaquePointer()); }
  uint64_t textBound(Type type) const;
  // Every distinct handle noted, in order, after a null one.
  std::vector<Type> types;

  void expectText(std::function<StringRef()> get, StringRef expected, bool withNul) {
    textChecks.push_back({std::move(get), expected.str(), withNul});
  }
  std::vector<TextCheck> textChecks;
  std::unordered_map<const Decl *, std::string> docComments;

  // The declaration a lookup of `key` from scope `index` must find, or null.
  Decl *expectedLookup(size_t index, const std::string &key) const;
  std::vector<ScopeModel> scopes;

 private:
  std::unordered_map<const Node *, ModelNode> models;
  std::vector<const Node *> order;
  std::map<std::string, Type> typeByKey;
  std::unordered_map<const void *, std::string> keyByType;
  std::unordered_map<const void *, TypeInfo> typeInfo;
};

}  // namespace tree_fuzz

#endif  // TESK_AST_FUZZ_TREEMODEL_H
