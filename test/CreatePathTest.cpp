// The creates with trailing arrays make short arrays inline and longer ones out of line, and
// start a slab out of line too: every element count and slab position gives the same node.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

constexpr size_t kSlabSize = 4096;

// One create with a trailing array: makes the node with `count` distinct elements and checks
// what it stored. Elements are addresses inside a pool the context owns (or constraint
// references to it), and so is `root`, where a create stores one more pointer.
struct ArrayCreate {
  const char *name;
  size_t fixedSize;
  size_t elementSize;
  std::function<bool(Context &, const char *root, const std::vector<const char *> &elements)>
      makeAndCheck;
};

template <typename T>
std::vector<T> as(const std::vector<const char *> &elements) {
  std::vector<T> result;
  for (const char *element : elements)
    result.push_back(reinterpret_cast<T>(const_cast<char *>(element)));
  return result;
}

std::vector<ArrayCreate> arrayCreates() {
  static const char kText[] = "x";
  return {
      {"CompoundStmt", sizeof(CompoundStmt), sizeof(Stmt *),
       [](Context &c, const char *, const std::vector<const char *> &elements) {
         std::vector<Stmt *> children = as<Stmt *>(elements);
         CompoundStmt *node = CompoundStmt::create(c, SMRange(), children);
         return isa<CompoundStmt>(node) && node->getChildren() == ArrayRef<Stmt *>(children);
       }},
      {"ReplaceStmt", sizeof(ReplaceStmt), sizeof(Expr *),
       [](Context &c, const char *root, const std::vector<const char *> &elements) {
         std::vector<Expr *> values = as<Expr *>(elements);
         Expr *rootOp = reinterpret_cast<Expr *>(const_cast<char *>(root));
         ReplaceStmt *node = ReplaceStmt::create(c, SMRange(), rootOp, values);
         return isa<ReplaceStmt>(node) && node->getRootOp() == rootOp &&
                node->getReplValues() == ArrayRef<Expr *>(values);
       }},
      {"Module", sizeof(Module), sizeof(Decl *),
       [](Context &c, const char *, const std::vector<const char *> &elements) {
         std::vector<Decl *> children = as<Decl *>(elements);
         Module *node = Module::create(c, SMLoc::getFromPointer(kText), children);
         return isa<Module>(node) && node->getChildren() == ArrayRef<Decl *>(children) &&
                node->getLoc() ==
                    SMRange(SMLoc::getFromPointer(kText), SMLoc::getFromPointer(kText));
       }},
      {"VariableDecl", sizeof(VariableDecl), sizeof(ConstraintRef),
       [](Context &c, const char *, const std::vector<const char *> &elements) {
         std::vector<ConstraintRef> constraints;
         for (const char *element : elements)
           constraints.emplace_back(
               reinterpret_cast<const ConstraintDecl *>(element),
               SMRange(SMLoc::getFromPointer(element), SMLoc::getFromPointer(element + 1)));
         const Name &name = Name::create(c, "v", SMRange());
         VariableDecl *node = VariableDecl::create(c, name, Type(), nullptr, constraints);
         return isa<VariableDecl>(node) && node->getName() == &name &&
                node->getConstraints() == ArrayRef<ConstraintRef>(constraints);
       }},
  };
}

// Addresses a create may store: a custom slab of the context's arena, which leaves its ordinary
// slabs as they were (none before the first create).
constexpr size_t kPoolSize = 8192;
const char *ownedPool(Context &context) {
  return static_cast<const char *>(context.getArena().Allocate(kPoolSize, Align(8)));
}

std::vector<const char *> elements(const char *pool, size_t count) {
  std::vector<const char *> result;
  for (size_t i = 0; i != count; ++i) result.push_back(pool + i);
  return result;
}

// Counts around every size class of the inline copy and past its limit of 256 bytes.
std::vector<size_t> counts() {
  std::vector<size_t> result;
  for (size_t count = 0; count <= 40; ++count) result.push_back(count);
  return result;
}

TEST(CreatePathTest, EveryCountGivesTheSameNodeOnAFreshAndOnAStartedSlab) {
  for (const ArrayCreate &create : arrayCreates()) {
    for (size_t count : counts()) {
      SCOPED_TRACE(testing::Message() << create.name << " with " << count << " elements");
      qorv::Context qorvContext;
      Context context(qorvContext);
      NodeArena &arena = context.getArena();
      const char *pool = ownedPool(context);
      const char *root = pool + kPoolSize - 1;
      uint64_t size = create.fixedSize + count * create.elementSize;
      // The first create opens the first slab; the second finds it started and misaligned by a
      // one-byte string, so the node's start is rounded up.
      EXPECT_TRUE(create.makeAndCheck(context, root, elements(pool, count)));
      uint64_t before = arena.getBytesRequested();
      copyStringPlain(context, "a");
      EXPECT_TRUE(create.makeAndCheck(context, root, elements(pool, count)));
      uint64_t extra = create.elementSize == sizeof(ConstraintRef) ? sizeof(Name) + 2 : 0;
      EXPECT_EQ(arena.getBytesRequested() - before, 1 + size + extra);
    }
  }
}

// A node that ends exactly at the end of its slab: a copy that wrote past its array would write
// past the slab (the sanitizer build reports it), and the next create opens a new slab.
TEST(CreatePathTest, ANodeThatFillsTheRestOfTheSlabIsCopiedWithinIt) {
  for (const ArrayCreate &create : arrayCreates()) {
    if (create.elementSize == sizeof(ConstraintRef)) continue;  // its name takes room first
    for (size_t count : counts()) {
      SCOPED_TRACE(testing::Message() << create.name << " with " << count << " elements");
      qorv::Context qorvContext;
      Context context(qorvContext);
      NodeArena &arena = context.getArena();
      const char *pool = ownedPool(context);
      const char *root = pool + kPoolSize - 1;
      size_t size = create.fixedSize + count * create.elementSize;
      arena.Allocate(kSlabSize - size, Align(8));
      ASSERT_EQ(arena.getNumSlabs(), 1u);
      EXPECT_TRUE(create.makeAndCheck(context, root, elements(pool, count)));
      EXPECT_EQ(arena.getNumSlabs(), 1u);
      EXPECT_TRUE(create.makeAndCheck(context, root, elements(pool, count)));
      EXPECT_EQ(arena.getNumSlabs(), 2u);
    }
  }
}

// Fixed-size creates through the first slab's start, its middle and the refills of later slabs.
TEST(CreatePathTest, FixedCreatesAreTheSameAcrossSlabs) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  NodeArena &arena = context.getArena();
  Expr *expr = reinterpret_cast<Expr *>(const_cast<char *>(ownedPool(context)));
  CompoundStmt *body = CompoundStmt::create(context, SMRange(), {});
  constexpr size_t kRounds = 300;  // 300 x 136 bytes: ten slabs
  for (size_t i = 0; i != kRounds; ++i) {
    ReturnStmt *ret = ReturnStmt::create(context, SMRange(), expr);
    EraseStmt *erase = EraseStmt::create(context, SMRange(), expr);
    LetStmt *let = LetStmt::create(context, SMRange(), nullptr);
    RewriteStmt *rewrite = RewriteStmt::create(context, SMRange(), expr, body);
    copyStringPlain(context, "a");  // leaves the cursor misaligned for the next round
    ASSERT_TRUE(isa<ReturnStmt>(ret) && ret->getResultExpr() == expr);
    ASSERT_TRUE(isa<EraseStmt>(erase) && erase->getRootOp() == expr);
    ASSERT_TRUE(isa<LetStmt>(let) && let->getVarDecl() == nullptr);
    ASSERT_TRUE(isa<RewriteStmt>(rewrite) && rewrite->getRootOp() == expr &&
                rewrite->getBody() == body);
    for (const Node *node : {static_cast<const Node *>(ret), static_cast<const Node *>(erase),
                             static_cast<const Node *>(let), static_cast<const Node *>(rewrite)})
      ASSERT_EQ(reinterpret_cast<uintptr_t>(node) % 8, 0u);
  }
  EXPECT_GE(arena.getNumSlabs(), 10u);
  EXPECT_EQ(arena.getBytesRequested(), kPoolSize + sizeof(CompoundStmt) +
                                           kRounds * (sizeof(ReturnStmt) + sizeof(EraseStmt) +
                                                      sizeof(LetStmt) + sizeof(RewriteStmt) + 1));
}

// One create that copies a text behind its node: makes the node with `text` and returns the
// text it stored.
struct TextCreate {
  const char *name;
  size_t fixedSize;
  bool withNul;  // copied with a NUL behind it
  std::function<std::optional<StringRef>(Context &, const Name &, StringRef text)> makeAndRead;
};

std::vector<TextCreate> textCreates() {
  return {
      {"AttributeExpr", sizeof(AttributeExpr), true,
       [](Context &c, const Name &, StringRef text) -> std::optional<StringRef> {
         return AttributeExpr::create(c, SMRange(), text)->getValue();
       }},
      {"TypeExpr", sizeof(TypeExpr), true,
       [](Context &c, const Name &, StringRef text) -> std::optional<StringRef> {
         return TypeExpr::create(c, SMRange(), text)->getValue();
       }},
      {"MemberAccessExpr", sizeof(MemberAccessExpr), false,
       [](Context &c, const Name &, StringRef text) -> std::optional<StringRef> {
         return MemberAccessExpr::create(c, SMRange(), nullptr, text, Type())->getMemberName();
       }},
      {"UserRewriteDecl", sizeof(UserRewriteDecl), false,
       [](Context &c, const Name &name, StringRef text) {
         return UserRewriteDecl::createImpl(c, name, {}, {}, text, nullptr, Type())->getCodeBlock();
       }},
  };
}

// The text is the context's own copy (with its NUL where it has one) and takes exactly its bytes,
// whether the node is made inline, out of line for a text longer than the inline copy's 32
// bytes, or with the text in a new slab because the node alone fills the current one.
TEST(CreatePathTest, TextsAreCopiedOnEveryPath) {
  for (const TextCreate &create : textCreates()) {
    for (size_t length : {0, 1, 3, 4, 7, 8, 15, 16, 31, 32, 33, 100}) {
      for (bool nodeFillsSlab : {false, true}) {
        SCOPED_TRACE(testing::Message() << create.name << ", " << length << " bytes"
                                        << (nodeFillsSlab ? ", node fills the slab" : ""));
        std::string source;
        for (size_t i = 0; i != length; ++i) source += char('a' + i % 26);
        qorv::Context qorvContext;
        Context context(qorvContext);
        NodeArena &arena = context.getArena();
        const Name &name = Name::create(context, "r", SMRange());
        create.makeAndRead(context, name, source);  // the first create of the kind, if it is
        if (nodeFillsSlab) {
          // A fresh slab with 8 bytes used, then all but the node's size.
          while (arena.getNumSlabs() == 1) arena.Allocate(8, Align(8));
          arena.Allocate(kSlabSize - 8 - create.fixedSize, Align(8));
        }
        size_t slabs = arena.getNumSlabs();
        uint64_t before = arena.getBytesRequested();
        std::optional<StringRef> stored = create.makeAndRead(context, name, source);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->str(), source);
        size_t textBytes = length + (create.withNul && length != 0);
        EXPECT_EQ(arena.getBytesRequested() - before, create.fixedSize + textBytes);
        EXPECT_EQ(arena.getNumSlabs(), slabs + (nodeFillsSlab && textBytes != 0));
        if (length == 0) {
          // Kept as given when copied with a NUL, a null view when plain.
          EXPECT_EQ(stored->data(), create.withNul ? source.data() : nullptr);
          continue;
        }
        EXPECT_NE(stored->data(), source.data());
        EXPECT_TRUE(arena.contains(stored->data()));
        if (create.withNul) {
          EXPECT_EQ(stored->data()[length], '\0');
        }
      }
    }
  }
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
