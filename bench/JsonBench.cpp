// Goal 7: the JSON form of a 10^5-node module. Writing is measured against Node::print of the
// same tree into the same kind of stream; reading against simdjson parsing the same text into
// its document alone, and against nlohmann::json parsing it.
// Items are nodes. Writing a 10^6-deep chain of range types is measured against writing a
// 10^5-deep one, per type: an entry must cost about the same at any size of the tables (a path
// quadratic in their size makes the ratio 10).
#include <simdjson.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Benchmarks.h"
#include "Harness.h"
#include "Trees.h"
#include "ast/TreeJSON.h"
#include "ast/Types.h"
#include "support/raw_ostream.h"

namespace tesk_bench {
namespace {

constexpr uint64_t kJsonNodes = 100000;

std::string writeJSON(const Node *root) {
  std::string text;
  raw_buffered_string_ostream os(text, 1 << 16);
  writeTreeJSON(os, root);
  return os.str();
}

struct JsonFixture {
  JsonFixture() : tree(buildModule(context.ast, kJsonNodes)), text(writeJSON(tree.root)) {
    raw_string_ostream os(dump);
    tree.root->print(os);
  }
  static const JsonFixture &get() {
    static const JsonFixture fixture;
    return fixture;
  }

  BenchContext context;
  BuiltTree tree;
  std::string text;
  std::string dump;
};

// Both writers go into a fresh string through a 64 KiB buffer.
template <typename Write>
void benchWrite(benchmark::State &state, const std::string &expected, Write &&write) {
  const JsonFixture &fixture = JsonFixture::get();
  {
    std::string out;
    raw_buffered_string_ostream os(out, 1 << 16);
    write(os);
    if (!check(state, os.str() == expected, "the stream received the expected text")) return;
  }
  BatchTimer timer(state, fixture.tree.numNodes);
  for (auto _ : state) {
    timer.time([&] {
      std::string out;
      raw_buffered_string_ostream os(out, 1 << 16);
      write(os);
      benchmark::DoNotOptimize(os.str().data());
    });
  }
}

void benchWriteJSON(benchmark::State &state) {
  benchWrite(state, JsonFixture::get().text,
             [](raw_ostream &os) { writeTreeJSON(os, JsonFixture::get().tree.root); });
}

void benchPrint(benchmark::State &state) {
  benchWrite(state, JsonFixture::get().dump,
             [](raw_ostream &os) { JsonFixture::get().tree.root->print(os); });
}

// The tree read back has the written text's nodes: writing it again gives the same text.
bool readsTheTree(Context &context) {
  Node *root = readTreeJSON(context, JsonFixture::get().text);
  return root && writeJSON(root) == JsonFixture::get().text;
}

void benchReadJSON(benchmark::State &state) {
  const JsonFixture &fixture = JsonFixture::get();
  {
    BenchContext probe;
    if (!check(state, readsTheTree(probe.ast), "the tree read back writes the same text")) return;
  }
  BatchTimer timer(state, fixture.tree.numNodes);
  for (auto _ : state) {
    // A fresh context per read, made and released outside the clock.
    auto context = std::make_unique<BenchContext>();
    timer.time([&] {
      Node *root = readTreeJSON(context->ast, fixture.text);
      benchmark::DoNotOptimize(root);
    });
    context.reset();
  }
}

// A reference to a declaration whose type is `depth` ranges nested around Value: every type
// storage lies right behind the one it holds.
struct TypeChainFixture {
  explicit TypeChainFixture(unsigned depth) : depth(depth) {
    Type type = ValueType::get(context.ast);
    for (unsigned i = 1; i != depth; ++i) type = RangeType::get(context.ast, type);
    root = DeclRefExpr::create(context.ast, SMRange(),
                               TypeConstraintDecl::create(context.ast, SMRange()), type);
  }
  template <unsigned kDepth>
  static const TypeChainFixture &get() {
    static const TypeChainFixture fixture(kDepth);
    return fixture;
  }

  BenchContext context;
  unsigned depth;
  const Node *root;
};

constexpr unsigned kShortTypeChain = 100000;
constexpr unsigned kLongTypeChain = 1000000;

// The text has one entry per type and the two nodes.
bool writesEveryType(const TypeChainFixture &fixture, const std::string &text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  simdjson::dom::array types, nodes;
  return !parser.parse(text).get(root) && !root["types"].get(types) && !root["nodes"].get(nodes) &&
         types.size() == fixture.depth && nodes.size() == 2;
}

template <unsigned kDepth>
void benchWriteTypeChain(benchmark::State &state) {
  const TypeChainFixture &fixture = TypeChainFixture::get<kDepth>();
  if (!check(state, writesEveryType(fixture, writeJSON(fixture.root)),
             "the text has an entry for every type of the chain"))
    return;
  BatchTimer timer(state, fixture.depth);
  for (auto _ : state) {
    timer.time([&] {
      std::string out;
      raw_buffered_string_ostream os(out, 1 << 16);
      writeTreeJSON(os, fixture.root);
      benchmark::DoNotOptimize(os.str().data());
    });
  }
}

// A fresh parser per parse, as the reader makes one per call.
void benchSimdjson(benchmark::State &state) {
  const JsonFixture &fixture = JsonFixture::get();
  {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::array nodes;
    bool ok = !parser.parse(fixture.text).get(root) && !root["nodes"].get(nodes) &&
              nodes.size() == fixture.tree.numNodes;
    if (!check(state, ok, "simdjson parses the text with every node entry")) return;
  }
  BatchTimer timer(state, fixture.tree.numNodes);
  for (auto _ : state) {
    timer.time([&] {
      simdjson::dom::parser parser;
      simdjson::dom::element root;
      auto error = parser.parse(fixture.text).get(root);
      benchmark::DoNotOptimize(error);
      benchmark::DoNotOptimize(root);
    });
  }
}

// One parser for every parse, made before the clock: the parse without the page faults of a fresh
// document's memory, which the reader's windows do not meet.
void benchSimdjsonReused(benchmark::State &state) {
  const JsonFixture &fixture = JsonFixture::get();
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  simdjson::dom::array nodes;
  bool ok = !parser.parse(fixture.text).get(root) && !root["nodes"].get(nodes) &&
            nodes.size() == fixture.tree.numNodes;
  if (!check(state, ok, "simdjson parses the text with every node entry")) return;
  BatchTimer timer(state, fixture.tree.numNodes);
  for (auto _ : state) {
    timer.time([&] {
      auto error = parser.parse(fixture.text).get(root);
      benchmark::DoNotOptimize(error);
      benchmark::DoNotOptimize(root);
    });
  }
}

void benchNlohmann(benchmark::State &state) {
  const JsonFixture &fixture = JsonFixture::get();
  {
    nlohmann::json document = nlohmann::json::parse(fixture.text, nullptr, false);
    bool ok = !document.is_discarded() && document["nodes"].size() == fixture.tree.numNodes;
    if (!check(state, ok, "nlohmann::json parses the text with every node entry")) return;
  }
  BatchTimer timer(state, fixture.tree.numNodes);
  for (auto _ : state) {
    std::unique_ptr<nlohmann::json> document;
    timer.time([&] {
      document =
          std::make_unique<nlohmann::json>(nlohmann::json::parse(fixture.text, nullptr, false));
    });
    // Released outside the clock, as the reader's context is.
    document.reset();
  }
}

}  // namespace

void registerJsonBenchmarks() {
  const JsonFixture &fixture = JsonFixture::get();
  std::string size = std::to_string(fixture.tree.numNodes) + " nodes, " +
                     std::to_string(fixture.text.size()) + " bytes of JSON";
  addBenchmark("Json/Write", benchWriteJSON);
  addBenchmark("Json/Print", benchPrint);
  addBenchmark("Json/Read", benchReadJSON);
  addBenchmark("Json/Simdjson", benchSimdjson);
  addBenchmark("Json/SimdjsonReused", benchSimdjsonReused);
  addBenchmark("Json/Nlohmann", benchNlohmann);
  addBenchmark("Json/WriteTypeChain1000000", benchWriteTypeChain<kLongTypeChain>);
  addBenchmark("Json/WriteTypeChain100000", benchWriteTypeChain<kShortTypeChain>);
  addComparison({7, "writeTreeJSON (" + size + ") vs Node::print of the same tree", "Json/Write",
                 "Json/Print", 1.5, "<= 1.50", "fresh string per write, both"});
  addComparison({7, "readTreeJSON vs simdjson DOM parse of the same text", "Json/Read",
                 "Json/Simdjson", 1.5, "<= 1.50", "fresh parser per read, both"});
  addComparison({7, "(where the time goes) readTreeJSON vs simdjson DOM parse, one parser reused",
                 "Json/Read", "Json/SimdjsonReused", 0, "",
                 "fresh parser per read / the parser's memory touched before"});
  // Information: a goal no more, since nlohmann parses only a few times slower than simdjson.
  addComparison({7, "readTreeJSON vs nlohmann::json::parse of the same text (information)",
                 "Json/Read", "Json/Nlohmann", 0, "", "result released untimed, both"});
  addComparison({7, "writeTreeJSON of a 10^6-deep range-type chain vs a 10^5-deep one, per type",
                 "Json/WriteTypeChain1000000", "Json/WriteTypeChain100000", 3.0, "<= 3.00",
                 "fresh string per write, both"});
}

}  // namespace tesk_bench
