// The tree fuzzer's checks of the library's answers against its model: kind and category tests,
// type kinds and refinement, the walk, the dump line by line, the texts nodes copied, the
// documentation comments and scope lookups.
#ifndef TESK_AST_FUZZ_TREECHECKS_H
#define TESK_AST_FUZZ_TREECHECKS_H

#include <string>
#include <vector>

#include "TreeModel.h"
#include "ast/DeclScope.h"

namespace tree_fuzz {

// Exactly the created kind answers its kind test, and the category tests follow the table.
void checkKind(const Node *node, Kind kind);
// Exactly one storage kind answers for a handle: `expected` in the order attribute, constraint,
// rewrite, type, value, operation, range, tuple.
void checkTypeKind(Type type, int expected);
// Same handle: itself. A null or a non-operation: null. Otherwise the named one of a named and
// an unnamed operation, the first when both are unnamed, null when both are named.
void checkRefinement(const TreeModel &model, Type a, Type b);
void checkWalk(const TreeModel &model, const Node *root);
// The dump has one line per printed node, one per non-empty labelled list and a marker for each
// null required child, in the model's order and at the model's depths; shared nodes are printed
// in full wherever they occur.
void checkDump(const TreeModel &model, const Node *root);
// Every text a node copied is still the text it was given, NUL-terminated where promised.
void checkTexts(const TreeModel &model);
// Each declaration has exactly the comment set last on it, or none.
void checkDocComments(const TreeModel &model, const std::vector<Decl *> &decls);
void checkLookup(const TreeModel &model, const DeclScope &scope, size_t index,
                 const std::string &key);

}  // namespace tree_fuzz

#endif  // TESK_AST_FUZZ_TREECHECKS_H
