#include "ast/DeclScope.h"

#include <cassert>

#include "ast/Nodes.h"

namespace vorn {
namespace tesk {
namespace ast {

void DeclScope::add(Decl *decl) {
  assert(decl && "adding a null declaration to a scope");
  const Name *name = decl->getName();
  if (!name) return;
  // try_emplace leaves an existing entry alone, which keeps the first declaration of a name.
  decls.try_emplace(name->getName(), decl);
}

Decl *DeclScope::lookup(StringRef name) const {
  for (const DeclScope *scope = this; scope; scope = scope->parent) {
    auto it = scope->decls.find(name);
    if (it != scope->decls.end()) return it->second;
  }
  return nullptr;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
