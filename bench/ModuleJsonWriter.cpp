// Writes the JSON form of the benchmarks' module of at least N nodes (buildModule) to a file,
// for measurements outside C++ (python/bench_python.py).
//
//   tesk_ast_module_json N OUTPUT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Trees.h"
#include "ast/TreeJSON.h"
#include "support/raw_ostream.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s NODES OUTPUT\n", argv[0]);
    return 2;
  }
  tesk_bench::BenchContext context;
  tesk_bench::BuiltTree tree =
      tesk_bench::buildModule(context.ast, std::strtoull(argv[1], nullptr, 10));
  std::string text;
  vorn::raw_string_ostream os(text);
  vorn::tesk::ast::writeTreeJSON(os, tree.root);
  std::FILE *file = std::fopen(argv[2], "wb");
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::printf("%llu nodes, %zu bytes\n", (unsigned long long)tree.numNodes, text.size());
  return 0;
}
