// Goal 5: dumping a module of about 10^4 nodes. The byte rate of Node::print is measured against
// appending the same text, already rendered, line by line to the same stream, and its time
// against producing the same text through std::ostringstream. Items are bytes of dump text. The
// Graphviz digraph of the same tree is timed against the dump.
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

std::string writeDOT() {
  std::string out;
  raw_string_ostream os(out);
  writeTreeDOT(os, DumpFixture::get().tree.root);
  return out;
}

// Items are bytes of the tree's dump, as for the dump itself, so that the ratio is one of the
// times for the whole tree. The work check: one vertex per distinct node and one edge per
// child reference, each line of the digraph being one or the other.
void benchDOT(benchmark::State &state) {
  const DumpFixture &fixture = DumpFixture::get();
  size_t nodes = 0, edges = 0;
  fixture.tree.root->walk([&](const Node *node) {
    ++nodes;
    forEachChild(node, [&](const Node *) { ++edges; });
  });
  std::string probe = writeDOT();
  size_t vertexLines = 0, edgeLines = 0;
  for (size_t start = 0, end; start < probe.size(); start = end + 1) {
    end = std::min(probe.find('\n', start), probe.size());
    StringRef line(probe.data() + start, end - start);
    if (!line.starts_with("  n") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    // "  nA -> nB [...]" or "  nA [label=...]": only the word after the vertex tells.
    ++(line.substr(line.find(' ', 3)).starts_with(" -> ") ? edgeLines : vertexLines);
  }
  if (!check(state, vertexLines == nodes && edgeLines == edges,
             "the digraph has a vertex per node and an edge per child"))
    return;
  BatchTimer timer(state, fixture.text.size());
  for (auto _ : state) {
    timer.time([&] {
      std::string out = writeDOT();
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
  addBenchmark("Dump/DOT/string", benchDOT);
  addComparison({5, "Graphviz digraph vs the dump of the same tree, into raw_string_ostream",
                 "Dump/DOT/string", "Dump/Tesk/string", 2.0, "<= 2.00",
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
