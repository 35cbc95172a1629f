// A text in the writer's layout is read a window of its node table at a time; any other text is
// read whole. The two must agree on every text: the same tree, or the same one error. Each text
// below is read as it is and again with the key `nodes` escaped, which is the same JSON but not
// the writer's layout, so only the whole-text reading takes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeTableSplit.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreeJSON.h"
#include "qorv/Context.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// A CompoundStmt of `count` returns, each of its own TypeExpr: about 90 bytes per return.
std::string manyReturns(size_t count) {
  std::string text =
      R"({"format":"tesk-ast","version":1,"buffers":[],"types":[{"id":0,"kind":"Type"}],"nodes":[)";
  std::string children;
  for (size_t i = 0; i != count; ++i) {
    std::string expr = std::to_string(2 * i), stmt = std::to_string(2 * i + 1);
    text += R"({"id":)" + expr + R"(,"kind":"TypeExpr","type":0,"value":"i32"},)";
    text += R"({"id":)" + stmt + R"(,"kind":"ReturnStmt","resultExpr":)" + expr + "},";
    children += (i ? "," : "") + stmt;
  }
  std::string root = std::to_string(2 * count);
  text += R"({"id":)" + root + R"(,"kind":"CompoundStmt","children":[)" + children + "]}]";
  text += R"(,"root":)" + root + "}";
  return text;
}

// What a read gives: the tree written again, or the errors.
struct Outcome {
  bool read = false;
  std::string text;
};

Outcome readBack(const std::string &text) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  Outcome outcome;
  context.getDiagnosticEngine().setHandlerFn(
      [&](Diagnostic &diag) { outcome.text += diag.getMessage().str() + "\n"; });
  std::vector<size_t> ids;
  JSONReadOptions options;
  auto noteId = [&](const Node *, size_t id) { ids.push_back(id); };
  options.nodeBuilt = noteId;
  Node *root = readTreeJSON(context, text, options);
  for (size_t i = 0; i != ids.size(); ++i)
    if (ids[i] != i) ADD_FAILURE() << "node " << ids[i] << " told in place " << i;
  if (!root) return outcome;
  outcome.read = true;
  raw_string_ostream os(outcome.text);
  writeTreeJSON(os, root);
  os.flush();
  return outcome;
}

// Texts of megabytes: where they first differ, rather than both.
std::string firstDifference(const std::string &a, const std::string &b) {
  size_t at = 0;
  while (at != a.size() && at != b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return "";
  return "at byte " + std::to_string(at) + ": '" + a.substr(at, 60) + "' against '" +
         b.substr(at, 60) + "'";
}

// The same JSON without the writer's layout: the key `nodes` written with an escape, which the
// search for the node table does not find.
std::string withoutTheLayout(std::string text) {
  for (size_t at = text.find(R"("nodes")"); at != std::string::npos;
       at = text.find(R"("nodes")", at + 1))
    text.replace(at, 7, R"("n\u006fdes")");
  return text;
}

void expectSameAsWhole(const std::string &text, const std::string &what) {
  std::string whole = withoutTheLayout(text);
  ASSERT_NE(whole, text) << what;
  Outcome windowed = readBack(text), read = readBack(whole);
  EXPECT_EQ(windowed.read, read.read) << what;
  EXPECT_EQ(firstDifference(windowed.text, read.text), "") << what;
}

// The commas where windows are cut: the first before an entry kNodeWindowBytes or more after the
// window's start.
std::vector<size_t> windowCuts(const std::string &text) {
  std::vector<size_t> cuts;
  size_t from = text.find(R"("nodes":[)") + 9;
  for (;;) {
    size_t entry = text.find(R"(,{"id":)", from + json::kNodeWindowBytes);
    if (entry == std::string::npos) return cuts;
    cuts.push_back(entry);
    from = entry + 1;
  }
}

TEST(WindowedReadTest, ALargeTableReadsTheSameTreeAsTheWholeText) {
  std::string text = manyReturns(20000);
  std::vector<size_t> cuts = windowCuts(text);
  ASSERT_GE(cuts.size(), 5u);
  Outcome windowed = readBack(text);
  ASSERT_TRUE(windowed.read) << windowed.text;
  EXPECT_EQ(firstDifference(windowed.text, text + "\n"), "");
  expectSameAsWhole(text, "as written");
}

TEST(WindowedReadTest, ThePrettyFormReadsInWindowsToo) {
  std::string compact = manyReturns(8000);
  std::string pretty;
  {
    qorv::Context qorvContext;
    Context context(qorvContext);
    Node *root = readTreeJSON(context, compact);
    ASSERT_NE(root, nullptr);
    raw_string_ostream os(pretty);
    JSONWriteOptions options;
    options.pretty = true;
    writeTreeJSON(os, root, options);
  }
  ASSERT_NE(pretty.find("\"nodes\": ["), std::string::npos);
  Outcome outcome = readBack(pretty);
  ASSERT_TRUE(outcome.read) << outcome.text;
  EXPECT_EQ(firstDifference(outcome.text, compact + "\n"), "");
  expectSameAsWhole(pretty, "pretty");
  std::string edited = pretty;
  size_t cut = edited.find(",\n    {\"id\": ", json::kNodeWindowBytes);
  ASSERT_NE(cut, std::string::npos);
  edited.replace(cut, 1, "],[");
  expectSameAsWhole(edited, "pretty, array closed and opened again");
}

// Edits at the cuts, where a window's own brackets could hide a fault of the whole text; and a
// few elsewhere.
TEST(WindowedReadTest, EditsAtTheCutsGiveWhatTheWholeTextGives) {
  const std::string text = manyReturns(12000);
  std::vector<size_t> cuts = windowCuts(text);
  ASSERT_GE(cuts.size(), 3u);
  struct Edit {
    const char *name;
    std::string from, to;
  };
  const Edit edits[] = {
      {"array closed and opened again", ",", "],["},
      {"array closed, a field, another array", ",", R"(],"x":[)"},
      {"two commas", ",", ",,"},
      {"no comma", ",", ""},
      {"white space around the comma", ",", " \n, "},
      {"an extra brace", ",", "},"},
      {"a brace missing", "},", ","},
      {"a cut inside a string", R"(,{"id":)", R"(,{"id":"x,{\"id\":",)"},
      {"an entry's id spaced", R"(,{"id":)", R"(,{"id" :)"},
  };
  for (size_t cut : cuts) {
    for (const Edit &edit : edits) {
      size_t at = edit.from[0] == '}' ? cut - 1 : cut;
      ASSERT_EQ(text.compare(at, edit.from.size(), edit.from), 0) << edit.name;
      std::string edited = text;
      edited.replace(at, edit.from.size(), edit.to);
      expectSameAsWhole(edited, std::string(edit.name) + " at " + std::to_string(at));
    }
  }
  // The tail and the head: what follows the table, and what the table's key could be confused
  // with.
  const Edit elsewhere[] = {
      {"a field after the root", R"(,"root":)", R"(,"x":[],"root":)"},
      {"the root twice", R"(,"root":)", R"(,"root":0,"root":)"},
      {"the root before the table", R"("nodes":[)", R"("root":0,"nodes":[)"},
      {"a key ending in nodes", R"("types":)", R"("a\"nodes":[],"types":)"},
      {"the table after the key", R"(],"root":)", R"(],"nodes":[],"root":)"},
  };
  for (const Edit &edit : elsewhere) {
    std::string edited = text;
    size_t at = edited.find(edit.from);
    ASSERT_NE(at, std::string::npos) << edit.name;
    edited.replace(at, edit.from.size(), edit.to);
    expectSameAsWhole(edited, edit.name);
  }
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
