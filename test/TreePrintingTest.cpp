#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DumpTestUtil.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreePrinting.h"
#include "qorv/Context.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using testing::normalizeAddresses;

class TreePrintingTest : public ::testing::Test {
 protected:
  // A block that uses one variable three times: its references share it, and the call's
  // arguments share one reference, the second time with a sibling after it.
  TreePrintingTest() {
    Type value = ValueType::get(context);
    ConstraintDecl *constraint = ValueConstraintDecl::create(context, {});
    variable = VariableDecl::create(context, Name::create(context, "x", {}), value, nullptr,
                                    {ConstraintRef(constraint)});
    Expr *use = DeclRefExpr::create(context, {}, variable, value);
    Expr *call = CallExpr::create(context, {}, TypeExpr::create(context, {}, "f"),
                                  {use, use, AttributeExpr::create(context, {}, "1")}, value);
    Stmt *statements[] = {EraseStmt::create(context, {}, use),
                          ReturnStmt::create(context, {}, call)};
    root = CompoundStmt::create(context, {}, statements);
    // Labels in walking order, as a reader's table would give them.
    root->walk([&](const Node *node) { ids.emplace(node, ids.size()); });
  }

  std::string print(const TreePrintOptions &options,
                    TreePrintStatus expected = TreePrintStatus::Complete) {
    std::string text;
    raw_string_ostream os(text);
    EXPECT_EQ(printTree(os, root, options), expected);
    return text;
  }
  void writeId(raw_ostream &os, const Node *node) { os << "#" << (unsigned long)ids.at(node); }

  qorv::Context qorvContext;
  Context context{qorvContext};
  VariableDecl *variable;
  CompoundStmt *root;
  std::map<const Node *, size_t> ids;
};

TEST_F(TreePrintingTest, DefaultOptionsGiveTheDumpOfNodePrint) {
  std::string text;
  raw_string_ostream os(text);
  root->print(os);
  EXPECT_EQ(print({}), text);
  EXPECT_EQ(normalizeAddresses(text),
            "-CompoundStmt A1\n"
            " |-EraseStmt A2\n"
            " | `-DeclRefExpr A3 Type<Value>\n"
            " |   `-VariableDecl A4 Name<x> Type<Value>\n"
            " |     `Constraints`\n"
            " |       `-ValueConstraintDecl A5\n"
            " `-ReturnStmt A6\n"
            "   `-CallExpr A7 Type<Value>\n"
            "     `-TypeExpr A8 Value<\"f\">\n"
            "     `Arguments`\n"
            "       |-DeclRefExpr A3 Type<Value>\n"
            "       | `-VariableDecl A4 Name<x> Type<Value>\n"
            "       |   `Constraints`\n"
            "       |     `-ValueConstraintDecl A5\n"
            "       |-DeclRefExpr A3 Type<Value>\n"
            "       | `-VariableDecl A4 Name<x> Type<Value>\n"
            "       |   `Constraints`\n"
            "       |     `-ValueConstraintDecl A5\n"
            "       `-AttributeExpr A9 Value<\"1\">\n");
}

TEST_F(TreePrintingTest, LabelsAndRepeatsAsOneLine) {
  TreePrintOptions options;
  auto writeLabel = [&](raw_ostream &os, const Node *node) { writeId(os, node); };
  options.writeLabel = writeLabel;
  options.collapseRepeats = true;
  EXPECT_EQ(print(options),
            "-CompoundStmt #0\n"
            " |-EraseStmt #1\n"
            " | `-DeclRefExpr #2 Type<Value>\n"
            " |   `-VariableDecl #3 Name<x> Type<Value>\n"
            " |     `Constraints`\n"
            " |       `-ValueConstraintDecl #4\n"
            " `-ReturnStmt #5\n"
            "   `-CallExpr #6 Type<Value>\n"
            "     `-TypeExpr #7 Value<\"f\">\n"
            "     `Arguments`\n"
            "       |-DeclRefExpr #2 (shown above)\n"
            "       |-DeclRefExpr #2 (shown above)\n"
            "       `-AttributeExpr #8 Value<\"1\">\n");

  // Each option alone: labels with every repeat in full, and repeats named by their address.
  options.collapseRepeats = false;
  std::string labelled = print(options);
  EXPECT_NE(labelled.find("       |-DeclRefExpr #2 Type<Value>\n"
                          "       | `-VariableDecl #3 Name<x> Type<Value>\n"),
            std::string::npos)
      << labelled;
  TreePrintOptions collapsed;
  collapsed.collapseRepeats = true;
  EXPECT_EQ(normalizeAddresses(print(collapsed)),
            "-CompoundStmt A1\n"
            " |-EraseStmt A2\n"
            " | `-DeclRefExpr A3 Type<Value>\n"
            " |   `-VariableDecl A4 Name<x> Type<Value>\n"
            " |     `Constraints`\n"
            " |       `-ValueConstraintDecl A5\n"
            " `-ReturnStmt A6\n"
            "   `-CallExpr A7 Type<Value>\n"
            "     `-TypeExpr A8 Value<\"f\">\n"
            "     `Arguments`\n"
            "       |-DeclRefExpr A3 (shown above)\n"
            "       |-DeclRefExpr A3 (shown above)\n"
            "       `-AttributeExpr A9 Value<\"1\">\n");
}

TEST_F(TreePrintingTest, NullRootIsOneMarkerLine) {
  std::string text;
  raw_string_ostream os(text);
  EXPECT_EQ(printTree(os, nullptr), TreePrintStatus::Complete);
  EXPECT_EQ(text, "-<<NULL>>\n");
}

// The stream gets exactly the first maxBytes bytes of the dump, and the status says whether
// that is all of it.
TEST_F(TreePrintingTest, MaxBytesCutsTheTextAtTheBound) {
  const std::string whole = print({});
  struct Case {
    uint64_t maxBytes;
    TreePrintStatus status;
    size_t length;
  } cases[] = {
      {0, TreePrintStatus::Complete, whole.size()},
      {whole.size() + 1, TreePrintStatus::Complete, whole.size()},
      {whole.size(), TreePrintStatus::Complete, whole.size()},
      {whole.size() - 1, TreePrintStatus::StoppedAtMaxBytes, whole.size() - 1},
      {17, TreePrintStatus::StoppedAtMaxBytes, 17},
      {1, TreePrintStatus::StoppedAtMaxBytes, 1},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.maxBytes);
    TreePrintOptions options;
    options.maxBytes = test.maxBytes;
    EXPECT_EQ(print(options, test.status), whole.substr(0, test.length));
  }
}

// Past the bound the printing itself stops: a chain whose dump would be 10^10 bytes labels few
// of its nodes before returning.
TEST(TreePrintingStopTest, StopsSoonAfterTheBound) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  const Expr *chain = AttributeExpr::create(context, {}, "leaf");
  for (int i = 0; i != 100000; ++i)
    chain = MemberAccessExpr::create(context, {}, chain, "m", ValueType::get(context));
  size_t labelled = 0;
  auto writeLabel = [&](raw_ostream &os, const Node *) {
    ++labelled;
    os << "#";
  };
  TreePrintOptions options;
  options.writeLabel = writeLabel;
  options.maxBytes = 1 << 20;
  std::string text;
  raw_string_ostream os(text);
  EXPECT_EQ(printTree(os, chain, options), TreePrintStatus::StoppedAtMaxBytes);
  EXPECT_EQ(text.size(), size_t(1) << 20);
  // About 1000 lines fit in a mebibyte; the printer may finish the line it is on.
  EXPECT_LT(labelled, 1100u);
  EXPECT_GT(labelled, 900u);
}

// A tuple of two copies of a tuple, 60 levels deep, has a text of about 2^63 bytes: the bound
// stops it in the middle of the one type it is printing.
TEST(TreePrintingStopTest, StopsInsideATypeTooLongToPrint) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  Type type = ValueType::get(context);
  StringRef names[] = {"a", "b"};
  for (int level = 0; level != 60; ++level) type = TupleType::get(context, {type, type}, names);
  const Expr *leaf = AttributeExpr::create(context, {}, "leaf");
  const Expr *member = MemberAccessExpr::create(context, {}, leaf, "m", type);
  TreePrintOptions options;
  options.maxBytes = 1 << 16;
  std::string text;
  raw_string_ostream os(text);
  EXPECT_EQ(printTree(os, member, options), TreePrintStatus::StoppedAtMaxBytes);
  EXPECT_EQ(text.size(), size_t(1) << 16);
  std::string nested;
  for (int level = 0; level != 60; ++level) nested += "Tuple<a: ";
  EXPECT_NE(text.find("Type<" + nested + "Value, b: Value>, b: Tuple<a: Value"), std::string::npos);
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
