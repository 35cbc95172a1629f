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
  // Every scope's map hashes the same way, so the key is hashed once for the whole chain.
  uint32_t fullHash = StringMapImpl::hash(name);
  for (const DeclScope *scope = this; scope; scope = scope->parent) {
    auto it = scope->decls.find(name, fullHash);
    if (it != scope->decls.end()) return it->second;
  }
  return nullptr;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
