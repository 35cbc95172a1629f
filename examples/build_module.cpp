// Builds the tree of a small Tesk module the way a front end would: names resolved through
// nested scopes while building, one problem reported through the context's diagnostic engine,
// then the tree dumped and walked.
//
//   tesk_ast_example [--sarif FILE] [--json FILE] [--tesk FILE] [--html FILE]
//
// Diagnostics are rendered on standard output; with --sarif they are also written to FILE as a
// SARIF 2.1.0 log. With --json the module is written to FILE in its JSON form, its ranges into
// the source buffer module.tesk, whose text --tesk writes to FILE.
#include <fcntl.h>

#include <memory>
#include <string>
#include <vector>

#include "ExampleModule.h"
#include "ast/Context.h"
#include "ast/NodeVisitor.h"
#include "ast/Nodes.h"
#include "ast/SarifLog.h"
#include "ast/Traversal.h"
#include "ast/TreeHTML.h"
#include "ast/TreeJSON.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;
using namespace vorn::tesk::example;

namespace {

// Counts the nodes of each category; every kind falls back to its category's method.
class KindCounter : public NodeVisitor<KindCounter> {
 public:
  using NodeVisitor::visitConstraintDecl;
  using NodeVisitor::visitDecl;
  using NodeVisitor::visitExpr;
  using NodeVisitor::visitModule;
  using NodeVisitor::visitStmt;
  void visitStmt(const Stmt *) { ++statements; }
  void visitExpr(const Expr *) { ++expressions; }
  void visitConstraintDecl(const ConstraintDecl *) { ++constraints; }
  void visitDecl(const Decl *) { ++decls; }
  void visitModule(const Module *) { ++modules; }

  unsigned statements = 0, expressions = 0, constraints = 0, decls = 0, modules = 0;
};

// Writes FILE through `write`, saying so on standard error when it cannot.
template <typename WriteFn>
bool writeFile(const char *path, WriteFn write) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    errs() << "cannot open " << path << " for writing\n";
    return false;
  }
  raw_fd_ostream os(fd, /*shouldClose=*/true);
  write(os);
  os.flush();
  if (os.hasError()) {
    errs() << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const char *sarifPath = nullptr;
  const char *jsonPath = nullptr;
  const char *teskPath = nullptr;
  const char *htmlPath = nullptr;
  for (int i = 1; i < argc; i += 2) {
    StringRef option(argv[i]);
    const char **path = option == "--sarif"  ? &sarifPath
                        : option == "--json" ? &jsonPath
                        : option == "--tesk" ? &teskPath
                        : option == "--html" ? &htmlPath
                                             : nullptr;
    if (!path || *path || i + 1 == argc) {
      errs() << "usage: " << argv[0]
             << " [--sarif FILE] [--json FILE] [--tesk FILE] [--html FILE]\n";
      return 2;
    }
    *path = argv[i + 1];
  }

  qorv::Context qorvContext;
  Context context(qorvContext);
  // The tree's locations point into the example's source, so the manager borrows it rather than
  // copying it.
  SourceManager sources;
  sources.addBufferView("module.tesk", getExampleSource());
  DiagnosticPrinter printer(context, sources, outs());
  // With --sarif, each diagnostic is collected as well as printed.
  std::vector<CollectedDiagnostic> collected;
  DiagnosticEngine::HandlerFn print = context.getDiagnosticEngine().getHandlerFn();
  if (sarifPath) {
    context.getDiagnosticEngine().setHandlerFn([&](Diagnostic &diag) {
      print(diag);
      collected.push_back(collectDiagnostic(sources, diag));
    });
  }

  outs() << "== diagnostics\n";
  ExampleOperations operations;
  Module *module = buildExampleModule(context, operations);
  outs() << printer.getNumErrors() << " error(s), " << printer.getNumWarnings() << " warning(s)\n";
  if (sarifPath && !writeFile(sarifPath, [&](raw_ostream &os) {
        writeSarifLog(os, sources, collected, "tesk_ast_example", "0.1.0");
      }))
    return 1;

  outs() << "\n== dump\n";
  module->print(outs());

  outs() << "\n== walk\n";
  // Stop at the first erase; the statements before it are entered, nothing after it is.
  const EraseStmt *firstErase = nullptr;
  unsigned before = 0;
  WalkStatus status = traverse(module, [&](const Node *node) {
    if ((firstErase = dyn_cast<EraseStmt>(node))) return WalkAction::Stop;
    ++before;
    return WalkAction::Advance;
  });
  if (status == WalkStatus::Stopped) {
    SMRange loc = firstErase->getLoc();
    outs() << "first erase: \""
           << StringRef(loc.Start.getPointer(), loc.End.getPointer() - loc.Start.getPointer())
           << "\", after " << before << " nodes\n";
  }

  KindCounter counter;
  module->walk([&](const Node *node) { counter.visit(node); });
  outs() << "statements: " << counter.statements << ", expressions: " << counter.expressions
         << ", constraint declarations: " << counter.constraints
         << ", other declarations: " << counter.decls << ", modules: " << counter.modules << "\n";
  outs().flush();

  if (jsonPath && !writeFile(jsonPath, [&](raw_ostream &os) {
        JSONWriteOptions options;
        options.sources = &sources;
        options.pretty = true;
        writeTreeJSON(os, module, options);
      }))
    return 1;
  if (teskPath && !writeFile(teskPath, [&](raw_ostream &os) { os << getExampleSource(); }))
    return 1;
  if (htmlPath && !writeFile(htmlPath, [&](raw_ostream &os) {
        HTMLWriteOptions options;
        options.sources = &sources;
        options.title = "module.tesk";
        writeTreeHTML(os, module, options);
      }))
    return 1;
  return 0;
}
