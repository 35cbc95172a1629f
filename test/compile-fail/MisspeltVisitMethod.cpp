// Compiled, not run, by the test suite: with MISSPELT defined it must fail to compile at the
// misspelt name; without it, it must compile.
#include "ast/NodeVisitor.h"

namespace vorn {
namespace tesk {
namespace ast {

class CallCounter : public NodeVisitor<CallCounter> {
 public:
#ifdef MISSPELT
  using NodeVisitor::visitCalExpr;
  void visitCalExpr(const CallExpr *) { ++count; }
#else
  using NodeVisitor::visitCallExpr;
  void visitCallExpr(const CallExpr *) { ++count; }
#endif
  unsigned count = 0;
};

unsigned countCall(const Node *node) {
  CallCounter counter;
  counter.visit(node);
  return counter.count;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
