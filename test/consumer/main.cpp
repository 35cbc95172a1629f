// Builds a small Tesk module through the installed headers, then prints its dump and the nodes
// of a walk over it in visiting order. Addresses become A1, A2, ... so the output is stable.
//
//   Constraint IsPositive(value: Value) [{ return isPositive(value); }];
//   Pattern EraseAdd with benefit(1) {
//     let add = op<calc.add>(lhs: Value, rhs: Value);
//     IsPositive(lhs);
//     erase add;
//   }
#include <map>
#include <regex>
#include <string>

#include "ast/Context.h"
#include "ast/DeclScope.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "ast/TreeHTML.h"
#include "ast/TreeJSON.h"
#include "ast/Types.h"
#include "ast/Version.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;

namespace {

std::string normalizeAddresses(const std::string &text) {
  static const std::regex address("0x[0-9a-f]+");
  std::map<std::string, std::string> labels;
  std::string result;
  auto rest = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), address), end; it != end; ++it) {
    auto label = labels.emplace(it->str(), "A" + std::to_string(labels.size() + 1)).first;
    result.append(rest, (*it)[0].first).append(label->second);
    rest = (*it)[0].second;
  }
  return result.append(rest, text.cend());
}

VariableDecl *declareValue(Context &context, DeclScope &scope, StringRef name) {
  auto *constraint = ValueConstraintDecl::create(context, {});
  auto *var = VariableDecl::create(context, Name::create(context, name, {}),
                                   ValueType::get(context), nullptr, ConstraintRef(constraint));
  scope.add(var);
  return var;
}

// A reference resolved through the scope chain, typed as the variable it names. An unresolved
// name gives a reference to nothing, as a front end would build it, which shows in the dump.
DeclRefExpr *refTo(Context &context, const DeclScope &scope, StringRef name) {
  auto *var = dyn_cast_or_null<VariableDecl>(scope.lookup(name));
  return DeclRefExpr::create(context, {}, var, var ? var->getType() : Type());
}

Module *buildModule(Context &context, const qorv::Operation &addOperation) {
  DeclScope moduleScope;
  DeclScope constraintScope(&moduleScope);
  VariableDecl *value = declareValue(context, constraintScope, "value");
  auto *isPositive = UserConstraintDecl::createImpl(
      context, Name::create(context, "IsPositive", {}), {value}, {}, {},
      StringRef("return isPositive(value);"), nullptr, TupleType::get(context));
  moduleScope.add(isPositive);

  DeclScope patternScope(&moduleScope);
  declareValue(context, patternScope, "lhs");
  declareValue(context, patternScope, "rhs");
  auto *addName = OpNameDecl::create(context, Name::create(context, "calc.add", {}));
  Expr *operands[] = {refTo(context, patternScope, "lhs"), refTo(context, patternScope, "rhs")};
  auto *addOp = OperationExpr::create(context, {}, &addOperation, addName, operands, {}, {});
  auto *add =
      VariableDecl::create(context, Name::create(context, "add", {}), addOp->getType(), addOp, {});
  patternScope.add(add);

  auto *callee = DeclRefExpr::create(context, {}, patternScope.lookup("IsPositive"),
                                     ConstraintType::get(context));
  Expr *arguments[] = {refTo(context, patternScope, "lhs")};
  Stmt *statements[] = {
      LetStmt::create(context, {}, add),
      CallExpr::create(context, {}, callee, arguments, TupleType::get(context)),
      EraseStmt::create(context, {}, refTo(context, patternScope, "add")),
  };
  auto *pattern =
      PatternDecl::create(context, {}, &Name::create(context, "EraseAdd", {}), uint16_t(1), false,
                          CompoundStmt::create(context, {}, statements));
  Decl *decls[] = {isPositive, pattern};
  return Module::create(context, SMLoc(), decls);
}

}  // namespace

int main() {
  // The headers this client was compiled with must be those of the library it runs with.
  if (StringRef(getVersion()) != TESK_AST_VERSION_STRING) {
    errs() << "library version " << getVersion() << " but headers " << TESK_AST_VERSION_STRING
           << "\n";
    return 1;
  }

  qorv::Context qorvContext;
  Context context(qorvContext);
  qorv::Operation addOperation;
  Module *module = buildModule(context, addOperation);

  // One text for both parts, so a node keeps its label from the dump in the walk.
  std::string text;
  raw_string_ostream os(text);
  os << "== dump\n";
  module->print(os);
  os << "== walk\n";
  unsigned visited = 0;
  module->walk([&](const Node *node) {
    os << getKindName(node) << " " << static_cast<const void *>(node) << "\n";
    ++visited;
  });
  os << visited << " nodes\n";

  // The JSON library: the module written, read into another context and written again.
  std::string json, again;
  raw_string_ostream jsonOut(json), againOut(again);
  writeTreeJSON(jsonOut, module);
  Context copyContext(qorvContext);
  const Node *copy = readTreeJSON(copyContext, json);
  if (copy) writeTreeJSON(againOut, copy);
  unsigned copied = 0;
  if (copy) copy->walk([&](const Node *) { ++copied; });
  os << "== json\n"
     << (copy && again == json ? "read back and written again: same text\n" : "round trip failed\n")
     << copied << " nodes read back\n";

  // The page library: the explorer page embeds the same JSON form.
  std::string page;
  raw_string_ostream pageOut(page);
  writeTreeHTML(pageOut, module);
  os << "== html\n"
     << (page.rfind("<!DOCTYPE html>", 0) == 0 && page.find(json) != std::string::npos
             ? "explorer page holds the JSON form\n"
             : "explorer page without the JSON form\n");
  outs() << normalizeAddresses(text);
  outs().flush();
  return 0;
}
