// The example's module: its source text and the tree a front end builds from it.
#ifndef TESK_AST_EXAMPLES_EXAMPLEMODULE_H
#define TESK_AST_EXAMPLES_EXAMPLEMODULE_H

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "qorv/Operation.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace example {

// The module's source text. Every location in the built tree points into it.
StringRef getExampleSource();

// The operation definitions the module's operation expressions refer to; they must outlive the
// tree.
struct ExampleOperations {
  qorv::Operation neg, add, constant;
};

// Builds the module in `context`, resolving names through nested scopes as it goes. Its one
// problem, a redefinition with a note at the first definition, is reported through the
// context's diagnostic engine.
ast::Module *buildExampleModule(ast::Context &context, const ExampleOperations &operations);

}  // namespace example
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_EXAMPLES_EXAMPLEMODULE_H
