// libFuzzer target: the input bytes are read as a program that builds a tree of every node kind
// (TreeBuilder), then dumps it, walks it, copies, compares and writes it and fills declaration
// scopes. Every result is compared with the harness's own model of what it built (TreeModel,
// TreeChecks), and any difference stops the process.
#include <cstddef>
#include <cstdint>

#include "FuzzEntry.h"
#include "TreeBuilder.h"

extern "C" int TESK_FUZZ_ENTRY(const uint8_t *data, size_t size) {
  tree_fuzz::buildAndCheck(data, size);
  return 0;
}
