// Goal 5: dumping a module of about 10^4 nodes. The byte rate of Node::print is measured against
// appending the same text, already rendered, line by line to the same stream, and its time
// against producing the same text through std::ostringstream. Items are bytes of dump text. The
// Graphviz digraph of the same tree, and of one ten times larger, is timed against the dump.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "Benchmarks.h"
#include "Harness.h"
#include "OstreamPrinter.h"
#include "Trees.h"
#include "ast/Traversal.h"
#include "ast/TreeDOT.h"
#include "support/raw_ostream.h"

namespace tesk_bench {
namespace {

constexpr uint64_t kDumpNodes = 10000;

struct DumpFixture {
  DumpFixture() : tree(buildModule(context.ast, kDumpNodes)) {
    raw_string_ostream os(text);
    tree.root->print(os);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      lines.push_back(StringRef(text.data() + start, end - start));
      start = end;
    }
  }
  static const DumpFixture &get() {
    static const DumpFixture fixture;
    return fixture;
  }

  BenchContext context;
  BuiltTree tree;
  std::string text;
  std::vector<StringRef> lines;
};

// The two streams every comparison is run on: the unbuffered string stream tests dump into, and
// a buffered descriptor stream (to /dev/null, so only the stream's own work is measured).
enum class Sink { String, DevNull };

// Writes the dump text to a fresh string, or to the one descriptor stream, with `write`; false
// when what arrived is not the dump.
template <typename Write>
bool writesTheDump(Sink sink, Write &&write) {
  const std::string &expected = DumpFixture::get().text;
  if (sink == Sink::String) {
    std::string out;
    raw_string_ostream os(out);
    write(os);
    return out == expected;
  }
  int fd = ::open("/dev/null", O_WRONLY);
  raw_fd_ostream os(fd, true);
  write(os);
  os.flush();
  return fd >= 0 && os.tell() == expected.size() && !os.hasError();
}

template <typename Write>
void benchDump(benchmark::State &state, Sink sink, Write &&write) {
  const DumpFixture &fixture = DumpFixture::get();
  if (!check(state, writesTheDump(sink, write), "the stream received the dump text")) return;
  BatchTimer timer(state, fixture.text.size());
  if (sink == Sink::String) {
    for (auto _ : state) {
      timer.time([&] {
        std::string out;
        raw_string_ostream os(out);
        write(os);
        benchmark::DoNotOptimize(out.data());
      });
    }
    return;
  }
  raw_fd_ostream os(::open("/dev/null", O_WRONLY), true);
  for (auto _ : state) {
    timer.time([&] {
      write(os);
      os.flush();
    });
  }
}

void printTree(raw_ostream &os) { DumpFixture::get().tree.root->print(os); }

void writeLines(raw_ostream &os) {
  for (StringRef line : DumpFixture::get().lines) os.write(line.data(), line.size());
}

void writeBlob(raw_ostream &os) { os << DumpFixture::get().text; }

void benchOstringstream(benchmark::State &state) {
  const DumpFixture &fixture = DumpFixture::get();
  std::ostringstream probe;
  printWithOstream(fixture.tree.root, probe);
  if (!check(state, probe.str() == fixture.text, "std::ostream printer gives the dump text"))
    return;
  BatchTimer timer(state, fixture.text.size());
  for (auto _ : state) {
    timer.time([&] {
      std::ostringstream os;
      printWithOstream(fixture.tree.root, os);
      benchmark::DoNotOptimize(os);
    });
  }
}

// A tree ten times the dump's, for the digraph against the dump where the address table no
// longer fits the caches.
struct LargeTree {
  LargeTree() : tree(buildModule(context.ast, 10 * kDumpNodes)) {
    raw_string_ostream os(dump);
    tree.root->print(os);
  }
  static const LargeTree &get() {
    static const LargeTree large;
    return large;
  }

  BenchContext context;
  BuiltTree tree;
  std::string dump;
};

std::string writeDOT(const Node *root) {
  std::string out;
  raw_string_ostream os(out);
  writeTreeDOT(os, root);
  return out;
}

// The digraph has a vertex per distinct node and an edge per child reference, each of its lines
// that starts with a vertex being one or the other.
bool drawsTheTree(const Node *root, const std::string &digraph) {
  size_t nodes = 0, edges = 0;
  root->walk([&](const Node *node) {
    ++nodes;
    forEachChild(node, [&](const Node *) { ++edges; });
  });
  size_t vertexLines = 0, edgeLines = 0;
  for (size_t start = 0, end; start < digraph.size(); start = end + 1) {
    end = std::min(digraph.find('\n', start), digraph.size());
    StringRef line(digraph.data() + start, end - start);
    if (!line.starts_with("  n") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    // "  nA -> nB [...]" or "  nA [label=...]": only the word after the vertex tells.
    ++(line.substr(line.find(' ', 3)).starts_with(" -> ") ? edgeLines : vertexLines);
  }
  return vertexLines == nodes && edgeLines == edges;
}

// Items are bytes of the tree's dump for both, so that the ratio is one of the times for the
// whole tree: the digraph, or the dump itself, of `root` into a fresh string.
void benchWholeTree(benchmark::State &state, const Node *root, const std::string &dump,
                    bool digraph) {
  bool works = digraph ? drawsTheTree(root, writeDOT(root)) : [&] {
    std::string out;
    raw_string_ostream os(out);
    root->print(os);
    return out == dump;
  }();
  if (!check(state, works,
             digraph ? "the digraph has a vertex per node and an edge per child"
                     : "the stream received the dump text"))
    return;
  BatchTimer timer(state, dump.size());
  for (auto _ : state) {
    timer.time([&] {
      std::string out;
      raw_string_ostream os(out);
      if (digraph)
        writeTreeDOT(os, root);
      else
        root->print(os);
      benchmark::DoNotOptimize(out.data());
    });
  }
}

void addDump(const std::string &name, Sink sink, void (*write)(raw_ostream &)) {
  addBenchmark(name, [sink, write](benchmark::State &s) { benchDump(s, sink, write); });
}

}  // namespace

void registerDumpBenchmarks() {
  std::string size = std::to_string(DumpFixture::get().tree.numNodes) + " nodes, " +
                     std::to_string(DumpFixture::get().text.size()) + " bytes";
  for (Sink sink : {Sink::String, Sink::DevNull}) {
    std::string stream = sink == Sink::String ? "string" : "fd_devnull";
    std::string streamText = sink == Sink::String ? "raw_string_ostream (unbuffered)"
                                                  : "raw_fd_ostream to /dev/null (8 KiB buffer)";
    std::string tesk = "Dump/Tesk/" + stream;
    std::string lines = "Dump/PrerenderedLines/" + stream;
    addDump(tesk, sink, printTree);
    addDump(lines, sink, writeLines);
    bool string = sink == Sink::String;
    addComparison({5, "dump (" + size + ") into " + streamText + " vs pre-rendered lines", tesk,
                   lines, string ? 4.0 : 0, string ? "<= 4.00" : "",
                   string ? "fresh string per dump, both" : "same stream, both"});
  }
  addDump("Dump/PrerenderedBlob/string", Sink::String, writeBlob);
  addBenchmark("Dump/DOT/string", [](benchmark::State &s) {
    const DumpFixture &fixture = DumpFixture::get();
    benchWholeTree(s, fixture.tree.root, fixture.text, true);
  });
  addComparison({5, "Graphviz digraph vs the dump of the same tree (" + size + ")",
                 "Dump/DOT/string", "Dump/Tesk/string", 2.0, "<= 2.00",
                 "fresh string per write, both"});
  for (bool digraph : {true, false})
    addBenchmark(digraph ? "Dump/DOT/large" : "Dump/Tesk/large", [digraph](benchmark::State &s) {
      const LargeTree &large = LargeTree::get();
      benchWholeTree(s, large.tree.root, large.dump, digraph);
    });
  addComparison({5,
                 "Graphviz digraph vs the dump of the same tree (" +
                     std::to_string(LargeTree::get().tree.numNodes) + " nodes)",
                 "Dump/DOT/large", "Dump/Tesk/large", 2.0, "<= 2.00",
                 "fresh string per write, both"});
  addBenchmark("Dump/Ostringstream", benchOstringstream);
  addComparison({5, "dump into raw_string_ostream vs the same text through std::ostringstream",
                 "Dump/Tesk/string", "Dump/Ostringstream", 0.2, "<= 0.20 (5x faster)",
                 "fresh string / fresh ostringstream per dump"});
  addComparison({5, "dump into raw_string_ostream vs the whole text in one write",
                 "Dump/Tesk/string", "Dump/PrerenderedBlob/string", 0, "",
                 "fresh string per dump, both"});
}

}  // namespace tesk_bench
