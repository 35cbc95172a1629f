// Writes what the Graphviz check draws and the counts it compares the drawing with:
//
//   tesk_ast_dot_samples counts FILE.json   "NODES EDGES": distinct nodes and child references
//   tesk_ast_dot_samples sample DIR         DIR/sample.dot (every kind) and DIR/sample.counts
//   tesk_ast_dot_samples hostile DIR        DIR/hostile.dot, DIR/hostile.counts, and
//                                           DIR/hostile.expected: the label lines the picture
//                                           must show, one per line, as hex; DIR/hostile.title
//                                           the graph's name, as hex
//
// The counts come from the walk and the child lists, not from the picture.
#include <fstream>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"
#include "ast/TreeDOT.h"
#include "ast/TreeJSON.h"
#include "json/SampleTree.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;

namespace {

std::string counts(const Node *root) {
  unsigned long nodes = 0, edges = 0;
  root->walk([&](const Node *node) {
    ++nodes;
    forEachChild(node, [&](const Node *) { ++edges; });
  });
  return std::to_string(nodes) + " " + std::to_string(edges) + "\n";
}

bool writeText(const std::string &path, const std::string &text) {
  std::ofstream file(path, std::ios::binary);
  return bool(file << text) && bool(file.flush());
}

bool writeDOT(const std::string &dir, const std::string &name, const Node *root,
              const DOTWriteOptions &options = {}) {
  std::string text;
  raw_string_ostream os(text);
  writeTreeDOT(os, root, options);
  return writeText(dir + "/" + name + ".dot", text) &&
         writeText(dir + "/" + name + ".counts", counts(root));
}

std::string hex(const std::string &text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// What a label shows of `text`: its first 40 bytes between the quotes, then "..." when the text
// was longer or had more lines. The texts below are ASCII wherever a cut falls.
std::string shown(const std::string &text, const std::string &quote, bool moreLines) {
  bool cut = moreLines || text.size() > 40;
  return quote + text.substr(0, 40) + quote + (cut ? "..." : "");
}

// Names, texts and comments that mean something to DOT, to Graphviz's labels, to HTML or XML.
const std::vector<std::string> kHostile = {
    "say \"hi\" \\\" end",
    "back\\slash \\N \\G \\l \\n",
    "<b>bold</b> <br/> <img src=x onerror=alert(1)>",
    "{record|field} <port> | }",
    "&lt;entity&gt; &amp; &#65; &",
    "</text></g><script>alert(1)</script>",
    "]]> <!-- comment --> <![CDATA[ x",
    "caf\xc3\xa9 \xe2\x82\xac",
};

int writeHostile(const std::string &dir) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  std::vector<Decl *> children;
  std::string expected;
  auto expect = [&](const std::string &line) { expected += hex(line) + "\n"; };
  for (const std::string &text : kHostile) {
    // As a pattern's name, an attribute's value and a comment.
    Expr *attr = AttributeExpr::create(context, {}, text);
    CompoundStmt *body = CompoundStmt::create(context, {}, {EraseStmt::create(context, {}, attr)});
    PatternDecl *pattern = PatternDecl::create(context, {}, &Name::create(context, text, {}),
                                               std::nullopt, false, body);
    pattern->setDocComment(context, text + "\nsecond line");
    children.push_back(pattern);
    expect("PatternDecl " + shown(text, "", false));
    expect("docComment: " + shown(text, "\"", true));
    expect("value: " + shown(text, "\"", false));
  }
  Module *root = Module::create(context, SMLoc(), children);
  DOTWriteOptions options;
  options.graphName = "</svg> \"hostile\" &amp;";
  bool written = writeDOT(dir, "hostile", root, options) &&
                 writeText(dir + "/hostile.expected", expected) &&
                 writeText(dir + "/hostile.title", hex(options.graphName.str()) + "\n");
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "counts") {
    std::ifstream file(argv[2], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    qorv::Context qorvContext;
    Context context(qorvContext);
    const Node *root = readTreeJSON(context, text);
    if (!root) return 1;
    outs() << counts(root);
    return 0;
  }
  if (mode == "sample") {
    qorv::Context qorvContext;
    Context context(qorvContext);
    return writeDOT(argv[2], "sample", testing::buildSampleModule(context)) ? 0 : 1;
  }
  if (mode == "hostile") return writeHostile(argv[2]);
  errs() << "usage: " << argv[0] << " counts FILE.json | sample DIR | hostile DIR\n";
  return 2;
}
