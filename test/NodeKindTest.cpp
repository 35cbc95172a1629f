// Each kind's public name, from the kind and from a node of that kind.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EveryKind.h"
#include "ast/NodeKind.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// Written out rather than taken from the kinds table, so that a name out of step with its kind
// shows.
const char *const kClassNames[] = {"CompoundStmt",
                                   "EraseStmt",
                                   "LetStmt",
                                   "ReplaceStmt",
                                   "ReturnStmt",
                                   "RewriteStmt",
                                   "AttributeExpr",
                                   "CallExpr",
                                   "DeclRefExpr",
                                   "MemberAccessExpr",
                                   "OperationExpr",
                                   "RangeExpr",
                                   "TupleExpr",
                                   "TypeExpr",
                                   "AttrConstraintDecl",
                                   "OpConstraintDecl",
                                   "TypeConstraintDecl",
                                   "TypeRangeConstraintDecl",
                                   "UserConstraintDecl",
                                   "ValueConstraintDecl",
                                   "ValueRangeConstraintDecl",
                                   "NamedAttributeDecl",
                                   "OpNameDecl",
                                   "PatternDecl",
                                   "UserRewriteDecl",
                                   "VariableDecl",
                                   "Module"};
// A name's index here is its kind's numeric value, and Unknown comes right after the last real
// kind, so it equals the count, 27. A kind added before Unknown stops the build until its name is
// added. The count cannot notice two swapped names; the next test does.
static_assert(sizeof(kClassNames) / sizeof(kClassNames[0]) == size_t(NodeKind::Unknown),
              "one class name per kind");

// Steps one index through the enum values, the names above and the nodes of makeOneOfEachKind, so
// that helper has to return its nodes in enum order.
TEST(NodeKindTest, EachKindAndEachNodeIsNamedByItsClass) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  std::vector<const Node *> nodes = testing::makeOneOfEachKind(context);
  // Fatal on purpose: the loop runs to the node count and indexes kClassNames with it, so a longer
  // vector would read past the array.
  ASSERT_EQ(nodes.size(), size_t(NodeKind::Unknown));
  for (size_t i = 0; i != nodes.size(); ++i) {
    SCOPED_TRACE(kClassNames[i]);
    EXPECT_STREQ(getKindName(NodeKind(i)), kClassNames[i]);
    // Checked apart from the names, so a node out of order in the helper can be told from a wrong
    // name.
    EXPECT_EQ(getNodeKind(nodes[i]), NodeKind(i));
    EXPECT_STREQ(getKindName(nodes[i]), kClassNames[i]);
  }
}

TEST(NodeKindTest, UnknownAndOutOfRangeKindsAreNamedUnknown) {
  // With 27 kinds these values are 27, 28 and 255: the end marker itself, the first value past it
  // and one far beyond, which a lookup without a bounds check would read out of range.
  for (unsigned value : {unsigned(NodeKind::Unknown), unsigned(NodeKind::Unknown) + 1, 255u}) {
    SCOPED_TRACE(value);
    EXPECT_STREQ(getKindName(NodeKind(value)), "<unknown>");
  }
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
