// Writes the JSON files the schema, Python and command checks read: the every-kind sample in
// both layouts, with its ranges, the source text they point into, and a chain of member accesses.
#include <fstream>
#include <string>

#include "SampleTree.h"
#include "ast/TreeJSON.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;

namespace {

bool writeFile(const std::string &path, const Node *root, const JSONWriteOptions &options) {
  std::string text;
  raw_string_ostream os(text);
  writeTreeJSON(os, root, options);
  std::ofstream file(path, std::ios::binary);
  return bool(file << text) && bool(file.flush());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    errs() << "usage: " << argv[0] << " DIRECTORY\n";
    return 2;
  }
  std::string dir = argv[1];
  qorv::Context qorvContext;
  Context context(qorvContext);
  SourceManager sources;
  sources.addBufferView("sample.tesk", testing::kSampleSource);
  Module *sample = testing::buildSampleModule(context);

  const Expr *chain = AttributeExpr::create(context, SMRange(), "base");
  for (int i = 0; i != 1000; ++i)
    chain = MemberAccessExpr::create(context, SMRange(), chain, "next", ValueType::get(context));

  JSONWriteOptions compact, pretty;
  compact.sources = pretty.sources = &sources;
  pretty.pretty = true;
  if (!writeFile(dir + "/sample.json", sample, compact) ||
      !writeFile(dir + "/sample-pretty.json", sample, pretty) ||
      !writeFile(dir + "/chain.json", chain, compact) ||
      !(std::ofstream(dir + "/sample.tesk", std::ios::binary) << testing::kSampleSource)) {
    errs() << "cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
