// One node of every kind through every pass that dispatches on kinds: the dump, the copy, the
// comparison and hash, and the JSON form both ways. A kind some pass does not know comes out
// missing, unequal or renamed here.
#include <gtest/gtest.h>

#include <string>

#include "EveryKind.h"
#include "TwoContexts.h"
#include "ast/Context.h"
#include "ast/NodeKind.h"
#include "ast/TreeClone.h"
#include "ast/TreeCompare.h"
#include "ast/TreeJSON.h"
#include "ast/TreePrinting.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

TEST(EveryKindTest, EveryPassKeepsEveryKind) {
  testing::TwoContexts contexts;
  Context &source = contexts.context, &copies = contexts.other, &reads = contexts.fresh();
  std::vector<const Node *> nodes = testing::makeOneOfEachKind(source);
  ASSERT_EQ(nodes.size(), size_t(NodeKind::Unknown));
  for (size_t i = 0; i != nodes.size(); ++i) {
    const Node *node = nodes[i];
    const std::string kind = getKindName(NodeKind(i));
    SCOPED_TRACE(kind);
    EXPECT_EQ(getKindName(node), kind);

    std::string dump;
    raw_string_ostream dumpStream(dump);
    printTree(dumpStream, node);
    dumpStream.flush();
    EXPECT_EQ(dump.compare(0, kind.size() + 2, "-" + kind + " "), 0) << dump;

    const Node *copy = cloneTree(copies, node);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(getKindName(copy), kind);
    EXPECT_EQ(describeFirstDifference(node, copy), "");
    EXPECT_EQ(structuralHash(copy), structuralHash(node));

    std::string json;
    raw_string_ostream jsonStream(json);
    writeTreeJSON(jsonStream, node);
    jsonStream.flush();
    EXPECT_NE(json.find("\"kind\":\"" + kind + "\""), std::string::npos) << json;
    const Node *read = readTreeJSON(reads, json);
    ASSERT_NE(read, nullptr) << json;
    EXPECT_EQ(getKindName(read), kind);
    EXPECT_EQ(describeFirstDifference(node, read), "");
  }
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
