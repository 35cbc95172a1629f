// Locations and rendered diagnostics: a line and column lookup through the line-start index
// against the linear count from the start of the text a client would otherwise write; building
// that index against counting the text's newlines with memchr; and rendering one diagnostic with
// its source line against writing the same text already formatted.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Harness.h"
#include "Random.h"
#include "ast/DiagnosticRenderer.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace tesk_bench {
namespace {

using namespace vorn;
using namespace vorn::tesk::ast;

// Every generated line ends in a newline, so this is both the line count and the newline count
// that the checks below expect.
constexpr unsigned kLines = 1000000;
constexpr unsigned kLookups = 1000000;
// The linear count takes milliseconds per location: a few locations make a batch.
constexpr unsigned kLinearLookups = 16;
// Renderings per batch; it also sizes the string reserved in benchRender.
constexpr unsigned kRenders = 1000;

// A buffer of 10^6 lines of 0 to 40 characters, and random locations in it.
struct LineFixture {
  LineFixture() {
    // A fixed seed gives the same text and locations on every run. Lines average 20 characters
    // plus the newline, about 21 MB in total.
    Lcg random(12);
    for (unsigned i = 0; i != kLines; ++i) {
      text.append(random.below(41), 'x');
      text += '\n';
    }
    // The text must be complete by now: the locations below point into its storage, and a later
    // append could move it.
    id = sources.addBufferView("lines.tesk", text);
    // The offset is below the size, so a location may fall on a newline but never on the end of
    // the text.
    for (unsigned i = 0; i != kLookups; ++i)
      locations.push_back(SMLoc::getFromPointer(text.data() + random.below(unsigned(text.size()))));
  }
  static const LineFixture &get() {
    // Shared by reference and built on first use. A copy would have its own text while its
    // locations still pointed into the original's.
    static const LineFixture fixture;
    return fixture;
  }

  // Declared before the manager, so it is destroyed after the manager that refers to it.
  std::string text;
  SourceManager sources;
  unsigned id;
  std::vector<SMLoc> locations;
};

// What the example did before it had a source manager.
LineColumn linearLineColumn(const char *text, SMLoc loc) {
  LineColumn position{1, 1};
  for (const char *p = text; p != loc.getPointer(); ++p) {
    if (*p == '\n') {
      ++position.line;
      position.column = 1;
    } else {
      ++position.column;
    }
  }
  return position;
}

bool sameAsLinear(const LineFixture &fixture, size_t count) {
  // Comparing no locations counts as a failure, so an empty check cannot pass. The count must not
  // exceed the number of locations.
  bool ok = count != 0;
  for (size_t i = 0; i != count; ++i) {
    LineColumn indexed = fixture.sources.getLineColumn(fixture.locations[i]);
    LineColumn linear = linearLineColumn(fixture.text.data(), fixture.locations[i]);
    ok &= indexed.line == linear.line && indexed.column == linear.column;
  }
  return ok;
}

void benchIndexedLookup(benchmark::State &state) {
  const LineFixture &fixture = LineFixture::get();
  // Besides checking, these lookups make the manager build its line index before the timer exists,
  // so the batches measure lookups alone.
  if (!check(state, sameAsLinear(fixture, 64), "indexed lookups agree with the linear count"))
    return;
  BatchTimer timer(state, kLookups);
  for (auto _ : state) {
    timer.time([&] {
      for (SMLoc loc : fixture.locations)
        benchmark::DoNotOptimize(fixture.sources.getLineColumn(loc));
    });
  }
}

void benchLinearLookup(benchmark::State &state) {
  const LineFixture &fixture = LineFixture::get();
  if (!check(state, sameAsLinear(fixture, 4), "the linear count agrees with the index")) return;
  // Reports per location with 16 per batch, against 10^6 on the indexed side; the ratio is
  // therefore per lookup, not per batch. Every batch scans to the same first 16 locations.
  BatchTimer timer(state, kLinearLookups);
  for (auto _ : state) {
    timer.time([&] {
      for (unsigned i = 0; i != kLinearLookups; ++i)
        benchmark::DoNotOptimize(linearLineColumn(fixture.text.data(), fixture.locations[i]));
    });
  }
}

size_t countNewlines(const std::string &text) {
  size_t count = 0;
  const char *end = text.data() + text.size();
  for (const char *cur = text.data(); cur != end;) {
    const void *newline = std::memchr(cur, '\n', size_t(end - cur));
    // Text after the last newline is not counted: "a\nb" gives 1. When the text ends in a newline,
    // or is empty, the loop condition ends the count instead.
    if (!newline) break;
    ++count;
    cur = static_cast<const char *>(newline) + 1;
  }
  return count;
}

// The first lookup in a fresh manager builds the index; making and freeing the manager is
// outside the clock.
void benchIndexBuild(benchmark::State &state) {
  const LineFixture &fixture = LineFixture::get();
  // The final newline, which belongs to the last line, so its line number must equal kLines.
  SMLoc last = SMLoc::getFromPointer(fixture.text.data() + fixture.text.size() - 1);
  // Items are bytes of text, as in benchNewlineCount, so the two times compare directly.
  BatchTimer timer(state, fixture.text.size());
  std::optional<SourceManager> sources;
  sources.emplace();
  sources->addBufferView("lines.tesk", fixture.text);
  if (!check(state, sources->getLineColumn(last).line == kLines, "the index has every line"))
    return;
  for (auto _ : state) {
    // Replaces the manager with one that has no index yet. Without this, every batch after the
    // first would time a plain lookup.
    sources.emplace();
    sources->addBufferView("lines.tesk", fixture.text);
    timer.time([&] { benchmark::DoNotOptimize(sources->getLineColumn(last)); });
  }
}

void benchNewlineCount(benchmark::State &state) {
  const LineFixture &fixture = LineFixture::get();
  if (!check(state, countNewlines(fixture.text) == kLines, "memchr counts every line")) return;
  BatchTimer timer(state, fixture.text.size());
  for (auto _ : state) timer.time([&] { benchmark::DoNotOptimize(countNewlines(fixture.text)); });
}

// One error on a line of a small module, rendered without colour, and its text.
struct RenderFixture {
  // Starts with an empty range because the real one needs pointers into a buffer that is added
  // further down; the diagnostic is then replaced.
  RenderFixture() : diagnostic(DiagnosticSeverity::Error, SMRange(), "redefinition of 'a'") {
    std::string module;
    for (unsigned i = 0; i != 20; ++i)
      module += "  let v" + std::to_string(i) + " = op<calc.add>;\n";
    module += "  let a = op<calc.const>;\n}\n";
    id = sources.addBuffer("module.tesk", module);
    // The range must point into the manager's text rather than the local string, which is gone
    // once the constructor returns.
    StringRef text = sources.getBufferText(id);
    // Matches only the last declaration; in the others a digit stands before " = op".
    const char *a = text.data() + text.find("a = op");
    // The range ends one past 'a', covering a single character, hence the single caret.
    diagnostic = Diagnostic(DiagnosticSeverity::Error,
                            SMRange(SMLoc::getFromPointer(a), SMLoc::getFromPointer(a + 1)),
                            "redefinition of 'a'");
    options.color = RenderOptions::Color::Never;
    raw_string_ostream os(formatted);
    renderDiagnostic(os, sources, diagnostic, options);
  }
  static const RenderFixture &get() {
    static const RenderFixture fixture;
    return fixture;
  }

  SourceManager sources;
  unsigned id;
  Diagnostic diagnostic;
  RenderOptions options;
  std::string formatted;
};

template <typename Write>
void benchRender(benchmark::State &state, Write &&write) {
  const RenderFixture &fixture = RenderFixture::get();
  std::string out;
  {
    raw_string_ostream os(out);
    write(os);
  }
  // Comparing with the fixture alone would prove nothing for benchWriteFormatted, which writes
  // that very string; the literal pins down the actual text.
  if (!check(state,
             out == fixture.formatted && out == "module.tesk:21:7: error: redefinition of 'a'\n"
                                                "   21 |   let a = op<calc.const>;\n"
                                                "      |       ^\n",
             "the stream received the rendered diagnostic"))
    return;
  BatchTimer timer(state, kRenders);
  // Room for a whole batch, so appending does not reallocate on the clock. Clearing the string
  // before each batch keeps this capacity and stops the text from piling up.
  out.reserve(kRenders * fixture.formatted.size());
  for (auto _ : state) {
    out.clear();
    timer.time([&] {
      raw_string_ostream os(out);
      for (unsigned i = 0; i != kRenders; ++i) write(os);
    });
    benchmark::DoNotOptimize(out.data());
  }
}

void benchRenderDiagnostic(benchmark::State &state) {
  const RenderFixture &fixture = RenderFixture::get();
  benchRender(state, [&](raw_ostream &os) {
    renderDiagnostic(os, fixture.sources, fixture.diagnostic, fixture.options);
  });
}

void benchWriteFormatted(benchmark::State &state) {
  const RenderFixture &fixture = RenderFixture::get();
  benchRender(state, [&](raw_ostream &os) { os << fixture.formatted; });
}

// What a rendering must find before it writes anything: the buffer, and the line and column.
void benchLookupsOnly(benchmark::State &state) {
  const RenderFixture &fixture = RenderFixture::get();
  SMLoc loc = fixture.diagnostic.getLocation().Start;
  LineColumn position;
  // The order matters: getLineText fills in `position`, and && evaluates left to right, so the
  // line and column are read only after it has run.
  bool found = fixture.sources.findBuffer(loc) == fixture.id &&
               fixture.sources.getLineText(loc, position) == "  let a = op<calc.const>;" &&
               position.line == 21 && position.column == 7;
  if (!check(state, found, "the lookups find the diagnostic's line")) return;
  BatchTimer timer(state, kRenders);
  for (auto _ : state) {
    timer.time([&] {
      for (unsigned i = 0; i != kRenders; ++i) {
        benchmark::DoNotOptimize(fixture.sources.findBuffer(loc));
        benchmark::DoNotOptimize(fixture.sources.getLineText(loc, position));
      }
    });
  }
}

}  // namespace

void registerDiagnosticBenchmarks() {
  addBenchmark("LineColumn/Indexed", benchIndexedLookup);
  addBenchmark("LineColumn/LinearScan", benchLinearLookup);
  // The bound applies per location: if a scan takes 5 ms, an indexed lookup may take 5
  // microseconds.
  addComparison({12, "getLineColumn, 10^6 random locations in 10^6 lines, vs the linear scan",
                 "LineColumn/Indexed", "LineColumn/LinearScan", 0.001, "<= 0.001 (1000x faster)",
                 "no allocation either side"});
  addBenchmark("LineIndex/Build", benchIndexBuild);
  addBenchmark("LineIndex/MemchrCount", benchNewlineCount);
  addComparison({12, "line index of 10^6 lines (bytes) vs counting newlines with memchr",
                 "LineIndex/Build", "LineIndex/MemchrCount", 2.0, "<= 2.00",
                 "index vector reused from the freed one's memory"});
  addBenchmark("Render/Diagnostic", benchRenderDiagnostic);
  addBenchmark("Render/Formatted", benchWriteFormatted);
  // Rendering is not a hot path; its former 3x bound is retired and the row kept as information.
  addComparison({12, "render one diagnostic with its source line vs writing its text",
                 "Render/Diagnostic", "Render/Formatted", 0, "",
                 "string reserved outside the clock, both"});
  addBenchmark("Render/LookupsOnly", benchLookupsOnly);
  // Reuses the Render/Formatted benchmark registered above, so both rendering rows share one
  // baseline.
  addComparison({12, "(where the time goes) a rendering's location lookups vs writing its text",
                 "Render/LookupsOnly", "Render/Formatted", 0, "",
                 "no allocation on the lookup side"});
}

}  // namespace tesk_bench
