// The tree fuzzer's builder: the input bytes, read as a program, build a tree of every node kind
// and its types; the builder records all of it in the model and checks the library against it.
#ifndef TESK_AST_FUZZ_TREEBUILDER_H
#define TESK_AST_FUZZ_TREEBUILDER_H

#include <cstddef>
#include <cstdint>

namespace tree_fuzz {

// Builds the tree the input describes and runs every check; a failed check aborts.
void buildAndCheck(const uint8_t *data, size_t size);

}  // namespace tree_fuzz

#endif  // TESK_AST_FUZZ_TREEBUILDER_H
