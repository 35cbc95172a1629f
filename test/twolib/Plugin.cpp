/*
 * Forwards each exported function to a helper in EveryKind.h with internal linkage, so including
 * that header here compiles a second copy of the kind tests and identity lookups, and the answers
 * come from the plugin's own code.
 */
#include "Plugin.h"

#include "EveryKind.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace twolib {

std::vector<const Node *> makeNodesInPlugin(Context &context) { return makeOneOfEachKind(context); }
std::vector<Type> makeTypesInPlugin(Context &context) { return makeOneOfEachType(context); }
int classifyInPlugin(const Node *node) { return classify(node); }
unsigned categoriesInPlugin(const Node *node) { return categories(node); }
int classifyTypeInPlugin(Type type) { return classifyType(type); }
std::vector<TypeID> kindIdentitiesInPlugin() { return kindIdentities(); }
std::vector<TypeID> storageIdentitiesInPlugin() { return storageIdentities(); }
std::vector<const void *> storageIdentityAddressesInPlugin() { return storageIdentityAddresses(); }

}  // namespace twolib
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
