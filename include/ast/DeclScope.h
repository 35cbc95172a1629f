// One lexical scope of declarations, linked to the scope that encloses it.
#ifndef TESK_AST_DECLSCOPE_H
#define TESK_AST_DECLSCOPE_H

#include "support/Compiler.h"
#include "support/StringMap.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace ast {

class Decl;

/// Maps the name of each declaration added here to that declaration. The keys are the scope's own
/// heap copies, so a scope does not depend on the names it was given; the declarations are
/// referenced, not owned. A scope must not outlive its parent.
class VORN_EXPORT DeclScope {
 public:
  /// An empty scope nested in `parent`, or a top-level one.
  explicit DeclScope(DeclScope *parent = nullptr) : parent(parent) {}
  DeclScope(const DeclScope &) = delete;
  DeclScope &operator=(const DeclScope &) = delete;

  /// Adds `decl` under its name. The first declaration of a name in this scope stays and a later
  /// one is dropped; an enclosing scope's declaration of the name is hidden, not replaced. A
  /// declaration without a name cannot be looked up and is not added.
  void add(Decl *decl);

  /// The declaration added under exactly `name` here or in the nearest enclosing scope, or null.
  Decl *lookup(StringRef name) const;

  /// The enclosing scope, or null at the top.
  DeclScope *getParentScope() const { return parent; }

 private:
  DeclScope *parent;
  StringMap<Decl *> decls;
};

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_DECLSCOPE_H
