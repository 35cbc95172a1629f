// The plugin side of the two-library test: a shared library of its own, built from the library's
// public headers with hidden visibility, that makes nodes and types and answers kind tests with
// its own compiled copies of the inline kind tests.
#ifndef TESK_AST_TEST_TWOLIB_PLUGIN_H
#define TESK_AST_TEST_TWOLIB_PLUGIN_H

#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "support/TypeID.h"

#define TESK_PLUGIN_EXPORT __attribute__((visibility("default")))

namespace vorn {
namespace tesk {
namespace ast {
namespace twolib {

// One node of every kind, in the order of the kinds table, made by the plugin's code.
TESK_PLUGIN_EXPORT std::vector<const Node *> makeNodesInPlugin(Context &context);
// One type per storage kind, then the two named ranges, made by the plugin's code.
TESK_PLUGIN_EXPORT std::vector<Type> makeTypesInPlugin(Context &context);

// The plugin's answers: the kinds-table position of the node's kind (-1 if not exactly one), its
// category bits, and the storage kind of a type.
TESK_PLUGIN_EXPORT int classifyInPlugin(const Node *node);
TESK_PLUGIN_EXPORT unsigned categoriesInPlugin(const Node *node);
TESK_PLUGIN_EXPORT int classifyTypeInPlugin(Type type);

// The identities as the plugin's code resolves them.
TESK_PLUGIN_EXPORT std::vector<TypeID> kindIdentitiesInPlugin();
TESK_PLUGIN_EXPORT std::vector<TypeID> storageIdentitiesInPlugin();
TESK_PLUGIN_EXPORT std::vector<const void *> storageIdentityAddressesInPlugin();

}  // namespace twolib
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_TWOLIB_PLUGIN_H
