// The node header and what every kind shares: one aligned arena allocation, the two text copy
// rules, documentation comments, kind identities and kind tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ast/Context.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/TypeID.h"
#include "support/TypeName.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// What some kinds need before they can be made, built ahead so that a measurement around one
// create sees only that node.
struct Prerequisites {
  // Members are initialised in declaration order, whatever the order written here. The name has to
  // stay declared first, because both declarations below it are built from it.
  explicit Prerequisites(Context &context)
      : name(Name::create(context, "p", SMRange())),
        opName(OpNameDecl::create(context, name)),
        variable(VariableDecl::create(context, name, ValueType::get(context), nullptr, {})),
        valueRange(ValueRangeType::get(context)) {}

  // The name and both declarations live in the arena of the context passed in, so this struct must
  // not be used after that context is gone.
  const Name &name;
  OpNameDecl *opName;
  VariableDecl *variable;
  RangeType valueRange;
};

// The smallest node of each kind: no trailing elements, no copied text.
template <typename T>
T *makeSample(Context &context, const Prerequisites &pre);

// Locations hold pointers into this text rather than copies, so it has static storage and outlives
// every node made from it.
const char kSource[] = "abc";
const SMRange kLoc(SMLoc::getFromPointer(kSource), SMLoc::getFromPointer(kSource + 2));

// The primary template above has no body, so each kind in the table needs its own specialization.
// A kind added to the table without one breaks the build at makeNode.
template <>
CompoundStmt *makeSample(Context &c, const Prerequisites &) {
  return CompoundStmt::create(c, kLoc, {});
}
template <>
EraseStmt *makeSample(Context &c, const Prerequisites &) {
  return EraseStmt::create(c, kLoc, nullptr);
}
template <>
LetStmt *makeSample(Context &c, const Prerequisites &p) {
  return LetStmt::create(c, kLoc, p.variable);
}
template <>
ReplaceStmt *makeSample(Context &c, const Prerequisites &) {
  return ReplaceStmt::create(c, kLoc, nullptr, {});
}
template <>
ReturnStmt *makeSample(Context &c, const Prerequisites &) {
  return ReturnStmt::create(c, kLoc, nullptr);
}
template <>
RewriteStmt *makeSample(Context &c, const Prerequisites &) {
  return RewriteStmt::create(c, kLoc, nullptr, nullptr);
}
template <>
AttributeExpr *makeSample(Context &c, const Prerequisites &) {
  // Empty text takes no arena bytes under either copy rule, so the allocation stays at exactly the
  // size of the class.
  return AttributeExpr::create(c, kLoc, "");
}
template <>
CallExpr *makeSample(Context &c, const Prerequisites &) {
  return CallExpr::create(c, kLoc, nullptr, {}, Type());
}
template <>
DeclRefExpr *makeSample(Context &c, const Prerequisites &p) {
  // Prerequisites has already asked the same context for this type, so a first creation of it
  // cannot fall inside a measurement around this call.
  return DeclRefExpr::create(c, kLoc, p.variable, ValueType::get(c));
}
template <>
MemberAccessExpr *makeSample(Context &c, const Prerequisites &) {
  return MemberAccessExpr::create(c, kLoc, nullptr, "", Type());
}
template <>
OperationExpr *makeSample(Context &c, const Prerequisites &p) {
  // The operation name is itself a node. Making it here would add its size to the bytes measured
  // for the expression.
  return OperationExpr::create(c, kLoc, nullptr, p.opName, {}, {}, {});
}
template <>
RangeExpr *makeSample(Context &c, const Prerequisites &p) {
  return RangeExpr::create(c, kLoc, {}, p.valueRange);
}
template <>
TupleExpr *makeSample(Context &c, const Prerequisites &) {
  return TupleExpr::create(c, kLoc, {}, {});
}
template <>
TypeExpr *makeSample(Context &c, const Prerequisites &) {
  return TypeExpr::create(c, kLoc, "");
}
template <>
AttrConstraintDecl *makeSample(Context &c, const Prerequisites &) {
  return AttrConstraintDecl::create(c, kLoc);
}
template <>
OpConstraintDecl *makeSample(Context &c, const Prerequisites &p) {
  return OpConstraintDecl::create(c, kLoc, p.opName);
}
template <>
TypeConstraintDecl *makeSample(Context &c, const Prerequisites &) {
  return TypeConstraintDecl::create(c, kLoc);
}
template <>
TypeRangeConstraintDecl *makeSample(Context &c, const Prerequisites &) {
  return TypeRangeConstraintDecl::create(c, kLoc);
}
template <>
UserConstraintDecl *makeSample(Context &c, const Prerequisites &p) {
  // Empty lists leave no trailing elements and the absent code block leaves no text to copy, so
  // just the fixed part of the class is allocated.
  return UserConstraintDecl::createImpl(c, p.name, {}, {}, {}, std::nullopt, nullptr, Type());
}
template <>
ValueConstraintDecl *makeSample(Context &c, const Prerequisites &) {
  return ValueConstraintDecl::create(c, kLoc);
}
template <>
ValueRangeConstraintDecl *makeSample(Context &c, const Prerequisites &) {
  return ValueRangeConstraintDecl::create(c, kLoc);
}
template <>
NamedAttributeDecl *makeSample(Context &c, const Prerequisites &p) {
  return NamedAttributeDecl::create(c, p.name, nullptr);
}
template <>
OpNameDecl *makeSample(Context &c, const Prerequisites &) {
  return OpNameDecl::create(c, kLoc);
}
template <>
PatternDecl *makeSample(Context &c, const Prerequisites &) {
  return PatternDecl::create(c, kLoc, nullptr, std::nullopt, false, nullptr);
}
template <>
UserRewriteDecl *makeSample(Context &c, const Prerequisites &p) {
  return UserRewriteDecl::createImpl(c, p.name, {}, {}, std::nullopt, nullptr, Type());
}
template <>
VariableDecl *makeSample(Context &c, const Prerequisites &p) {
  return VariableDecl::create(c, p.name, Type(), nullptr, {});
}
template <>
Module *makeSample(Context &c, const Prerequisites &) {
  return Module::create(c, SMLoc::getFromPointer(kSource), {});
}

// Gives every kind the same function signature, so that one pointer type in KindEntry can hold
// them all. The implicit conversion also makes the build fail for a class that does not derive
// from Node.
template <typename T>
Node *makeNode(Context &context, const Prerequisites &pre) {
  return makeSample<T>(context, pre);
}

// What the kinds table says about a kind. Looks up no identity, so that building it is not a
// first use of any kind.
enum class Category { kNode, kStmt, kExpr, kDecl, kConstraintDecl };

struct KindEntry {
  const char *name;
  Category category;
  Node *(*make)(Context &, const Prerequisites &);
};

// The table is expanded in its own order, here and in kindFacts, so index i means the same kind in
// both vectors. The tests pair entries[i] with facts[i] and rely on this.
std::vector<KindEntry> kindEntries() {
  return {
#define NODE(Class, Base) {#Class, Category::kNode, &makeNode<Class>},
#define STMT(Class, Base) {#Class, Category::kStmt, &makeNode<Class>},
#define EXPR(Class, Base) {#Class, Category::kExpr, &makeNode<Class>},
#define DECL(Class, Base) {#Class, Category::kDecl, &makeNode<Class>},
#define CONSTRAINT_DECL(Class, Base) {#Class, Category::kConstraintDecl, &makeNode<Class>},
#include "ast/NodeKinds.def"
  };
}

// What the C++ classes say about a kind.
struct KindFacts {
  const char *name;
  TypeID id;
  StringRef typeName;
  size_t size;
  bool (*classof)(const Node *);
  // A class counts as a base of itself for std::is_base_of, so the second half of the condition
  // rejects an entry that names itself as its base.
  bool derivesFromBase;
  bool isStmt, isExpr, isDecl, isConstraintDecl;
};

// Defining NODE alone is enough to receive every kind, because the table hands the more specific
// entries down to it. Each TypeID::get here may be the first use of that kind, so raceForFirstUse
// must not call this function before its threads have run.
std::vector<KindFacts> kindFacts() {
  return {
#define NODE(Class, Base)                                          \
  {#Class,                                                         \
   TypeID::get<Class>(),                                           \
   getTypeName<Class>(),                                           \
   sizeof(Class),                                                  \
   &Class::classof,                                                \
   std::is_base_of_v<Base, Class> && !std::is_same_v<Base, Class>, \
   std::is_base_of_v<Stmt, Class>,                                 \
   std::is_base_of_v<Expr, Class>,                                 \
   std::is_base_of_v<Decl, Class>,                                 \
   std::is_base_of_v<ConstraintDecl, Class>},
#include "ast/NodeKinds.def"
  };
}

// Builds the key under which an identity is registered: "CallExpr" becomes
// "vorn::tesk::ast::CallExpr". It has to match the spelling that getTypeName gives.
std::string qualified(const char *name) { return std::string("vorn::tesk::ast::") + name; }

// GoogleTest constructs a new fixture for each test, so contexts, arena and byte counts start
// afresh. Identities do not: they are shared by all contexts of the process.
class NodeTest : public ::testing::Test {
 protected:
  qorv::Context qorvContext;
  // Declared after qorvContext because it is built from it; destruction runs in reverse, so it
  // also goes first.
  Context context{qorvContext};

  // Built on first request: the threads test must be the first to make any node.
  const Prerequisites &pre() {
    // Filled once and then kept, so the returned reference stays valid for the whole test. Call
    // this before reading bytes(), or the prerequisites' own allocations end up in the difference.
    if (!prerequisites) prerequisites.emplace(context);
    return *prerequisites;
  }
  // Counts the sizes asked for, not the padding spent on alignment. That is why the tests can
  // compare a difference with sizeof exactly, even when the cursor was unaligned before.
  uint64_t bytes() { return context.getArena().getBytesRequested(); }

 private:
  std::optional<Prerequisites> prerequisites;
};

// Keeps a test's death-test style from leaking into the tests that follow it.
class ThreadsafeDeathTests {
 public:
  ThreadsafeDeathTests() : saved(GTEST_FLAG_GET(death_test_style)) {
    // In this style the child process starts the test binary again and runs just the one test,
    // instead of continuing from a fork of a process that may already have used some kinds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  ~ThreadsafeDeathTests() { GTEST_FLAG_SET(death_test_style, saved); }

 private:
  std::string saved;
};

TEST_F(NodeTest, KindsTableListsEveryConcreteClassOnceWithItsBase) {
  std::vector<KindFacts> facts = kindFacts();
  std::vector<KindEntry> entries = kindEntries();
  // Unknown comes after all the real kinds in the enumeration, so its value equals their number. A
  // mismatch ends the test.
  ASSERT_EQ(facts.size(), size_t(NodeKind::Unknown));
  ASSERT_EQ(entries.size(), facts.size());
  std::set<std::string> names;
  for (const KindFacts &kind : facts) {
    names.insert(kind.name);
    EXPECT_TRUE(kind.derivesFromBase) << kind.name;
  }
  // The set drops duplicates, so equal sizes mean that no class is listed twice.
  EXPECT_EQ(names.size(), facts.size());
}

TEST_F(NodeTest, EveryKindIsOneAlignedAllocationOfItsFixedPart) {
  std::vector<KindFacts> facts = kindFacts();
  std::vector<KindEntry> entries = kindEntries();
  const Prerequisites &p = pre();
  for (size_t i = 0; i != entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    // Leave the cursor odd, so that a node placed without alignment would show.
    context.getArena().Allocate(1, Align(1));
    // Read after the one-byte allocation, so that byte is not charged to the node.
    uint64_t before = bytes();
    Node *node = entries[i].make(context, p);
    // One node must account for the whole difference. From an address of the form 8n + 1 the arena
    // skips 7 bytes to align it, and those do not appear in the count.
    EXPECT_EQ(bytes() - before, facts[i].size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % 8, 0u);
    // With a size that is a multiple of 8, an element of 8-byte alignment can follow the fixed
    // part directly, without a gap.
    EXPECT_EQ(facts[i].size % 8, 0u);
    EXPECT_EQ(node->getTypeID(), facts[i].id);
  }
}

TEST_F(NodeTest, KindIdentitiesAreTheRegisteredQualifiedNames) {
  std::vector<KindFacts> facts = kindFacts();
  std::vector<KindEntry> entries = kindEntries();
  std::set<const void *> distinct;
  for (size_t i = 0; i != facts.size(); ++i) {
    SCOPED_TRACE(facts[i].name);
    std::string name = qualified(facts[i].name);
    EXPECT_EQ(facts[i].typeName.str(), name);
    // Registering a name that is already known yields its existing identity, so this compares the
    // class's identity with the one filed under its qualified name.
    EXPECT_EQ(facts[i].id, vorn::detail::FallbackTypeIDResolver::registerImplicitTypeID(name));
    Node *first = entries[i].make(context, pre());
    Node *second = entries[i].make(context, pre());
    // Nodes are not shared: two creates with equal arguments give two objects, which have just the
    // identity in common.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getTypeID(), facts[i].id);
    EXPECT_EQ(second->getTypeID(), facts[i].id);
    // Collected as plain pointers so that the set can order them. Two kinds sharing an identity
    // would leave it smaller than the table.
    distinct.insert(facts[i].id.getAsOpaquePointer());
  }
  EXPECT_EQ(distinct.size(), facts.size());
  // The same layout, told apart only by the identity.
  EXPECT_NE(TypeID::get<TypeConstraintDecl>(), TypeID::get<TypeRangeConstraintDecl>());
  TypeConstraintDecl *typeDecl = TypeConstraintDecl::create(context, kLoc);
  TypeRangeConstraintDecl *rangeDecl = TypeRangeConstraintDecl::create(context, kLoc);
  EXPECT_FALSE(TypeRangeConstraintDecl::classof(typeDecl));
  EXPECT_FALSE(TypeConstraintDecl::classof(rangeDecl));
}

// Each of the threads builds its own context and makes one node of every kind, starting at a
// different kind, all released at once. Returns the process exit code.
int raceForFirstUse() {
  constexpr size_t kThreads = 16;
  // Built before the threads start, which is harmless to the race because the entries hold just
  // names, categories and function pointers.
  std::vector<KindEntry> entries = kindEntries();
  std::atomic<bool> start{false};
  // Sized in full up front. Each thread writes to its own row alone, so no lock is needed and no
  // vector grows while others use it.
  std::vector<std::vector<TypeID>> seen(kThreads, std::vector<TypeID>(entries.size()));
  std::vector<std::thread> threads;
  for (size_t t = 0; t != kThreads; ++t) {
    // The index is captured by value because the loop changes it while earlier threads are
    // running. The rest is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Threads spin here until the flag is set, so that those already started move on at nearly
      // the same moment and their first uses overlap.
      while (!start.load(std::memory_order_acquire)) {
      }
      qorv::Context qorvContext;
      Context context(qorvContext);
      // Every thread makes an OpNameDecl and then a VariableDecl here, so these two kinds are
      // raced for by all threads at once, before the staggered loop.
      Prerequisites pre(context);
      for (size_t k = 0; k != entries.size(); ++k) {
        // Staggers the threads over the table. With 27 kinds, thread 3 starts at index 3, reaches
        // 26 at k = 23 and wraps to 0 at k = 24. The 16 threads start at 16 different kinds.
        size_t kind = (k + t) % entries.size();
        seen[t][kind] = entries[kind].make(context, pre)->getTypeID();
      }
    });
  }
  start.store(true, std::memory_order_release);
  // All joins come before the first read of the results, which makes every thread's writes visible
  // to the checks below.
  for (std::thread &thread : threads) thread.join();

  int failures = 0;
  for (size_t kind = 0; kind != entries.size(); ++kind) {
    // Looked up only after the threads have finished. Asking earlier would register the name and
    // take the first use away from them.
    TypeID expected =
        vorn::detail::FallbackTypeIDResolver::registerImplicitTypeID(qualified(entries[kind].name));
    for (size_t t = 0; t != kThreads; ++t) {
      if (seen[t][kind] != expected) {
        // The race runs in a child process, so it reports details on stderr and hands its verdict
        // to the parent as the exit code.
        std::fprintf(stderr, "%s: thread %zu saw another identity\n", entries[kind].name, t);
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}

TEST_F(NodeTest, FirstUseFromManyThreadsYieldsOneIdentityPerKind) {
  // Has to be alive before EXPECT_EXIT reads the style; its destructor restores the former one
  // when the test ends.
  ThreadsafeDeathTests style;
  // Run in a fresh process: there the threads are the first to ask for every kind.
  EXPECT_EXIT(std::exit(raceForFirstUse()), ::testing::ExitedWithCode(0), "");
}

TEST_F(NodeTest, EachKindTestAcceptsOnlyItsOwnKind) {
  std::vector<KindFacts> facts = kindFacts();
  std::vector<KindEntry> entries = kindEntries();
  for (size_t i = 0; i != entries.size(); ++i) {
    Node *node = entries[i].make(context, pre());
    // Covers the full square of node against kind test. The answer must be true on the diagonal
    // alone, so a test that accepts too much fails as surely as one that rejects its own kind.
    for (size_t j = 0; j != facts.size(); ++j)
      EXPECT_EQ(facts[j].classof(node), i == j)
          << facts[j].name << "::classof of a " << entries[i].name;
  }
}

TEST_F(NodeTest, CategoryTestsFollowTheKindsTableAndTheClasses) {
  std::vector<KindFacts> facts = kindFacts();
  std::vector<KindEntry> entries = kindEntries();
  for (size_t i = 0; i != entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    Node *node = entries[i].make(context, pre());
    Category category = entries[i].category;
    // Categories nest: an expression is also a statement and a constraint declaration is also a
    // declaration. A kExpr entry thus expects true for expr and stmt, and false for decl and
    // constraint.
    bool expr = category == Category::kExpr;
    bool stmt = expr || category == Category::kStmt;
    bool constraint = category == Category::kConstraintDecl;
    bool decl = constraint || category == Category::kDecl;
    EXPECT_EQ(Stmt::classof(node), stmt);
    EXPECT_EQ(Expr::classof(node), expr);
    EXPECT_EQ(Decl::classof(node), decl);
    EXPECT_EQ(ConstraintDecl::classof(node), constraint);
    // The same expectations are held against the inheritance of the classes. This ties the runtime
    // tests, which look at the node's kind, to what a static cast would allow.
    EXPECT_EQ(facts[i].isStmt, stmt);
    EXPECT_EQ(facts[i].isExpr, expr);
    EXPECT_EQ(facts[i].isDecl, decl);
    EXPECT_EQ(facts[i].isConstraintDecl, constraint);
    // Through the casting helpers as clients use them.
    EXPECT_EQ(isa<Stmt>(node), stmt);
    EXPECT_EQ(dyn_cast<Decl>(node) != nullptr, decl);
  }
  // Module derives from Node directly, so it is the case where every category test has to say no.
  Node *module = makeSample<Module>(context, pre());
  EXPECT_FALSE(Stmt::classof(module) || Expr::classof(module) || Decl::classof(module) ||
               ConstraintDecl::classof(module));
}

TEST_F(NodeTest, NameCopiesItsTextRightBehindTheRecord) {
  // A writable array, not a literal, so that the source can be overwritten later to prove that the
  // name has its own copy.
  char text[] = "foo";
  SMRange loc(SMLoc::getFromPointer(text), SMLoc::getFromPointer(text + 3));
  uint64_t before = bytes();
  const Name &name = Name::create(context, StringRef(text, 3), loc);
  // Three characters and the terminating NUL make 4 bytes, requested together with the record.
  EXPECT_EQ(bytes() - before, sizeof(Name) + 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&name) % 8, 0u);
  EXPECT_EQ(name.getName().data(), reinterpret_cast<const char *>(&name) + sizeof(Name));
  EXPECT_EQ(name.getLoc(), loc);
  // Changes the source text but not its address. The location, which still points into this array,
  // stays equal while the copied name must keep its old text.
  std::memcpy(text, "bar", 3);
  EXPECT_EQ(name.getName(), "foo");
  EXPECT_EQ(name.getName().data()[3], '\0');
}

// One user of a copy rule: makes whatever holds the copy of `text` and returns the copy.
struct CopyUser {
  const char *name;
  bool withNul;
  // The arena bytes of everything but the copied text.
  uint64_t fixedBytes;
  // Runs with a byte count taken before and after, so it may allocate nothing beyond fixedBytes
  // and the copied text. The result points to the copy inside the arena.
  std::function<StringRef(Context &, const Prerequisites &, StringRef)> copy;
};

// Each entry goes through a different caller of the two rules. Those that copy without a holder
// have 0 fixed bytes; the others add the size of the node or record around the text.
std::vector<CopyUser> copyUsers() {
  using P = const Prerequisites &;
  return {
      {"copyStringWithNul", true, 0,
       [](Context &c, P, StringRef t) { return copyStringWithNul(c, t); }},
      {"Name", true, sizeof(Name),
       [](Context &c, P, StringRef t) { return Name::create(c, t, kLoc).getName(); }},
      {"AttributeExpr", true, sizeof(AttributeExpr),
       [](Context &c, P, StringRef t) { return AttributeExpr::create(c, kLoc, t)->getValue(); }},
      {"TypeExpr", true, sizeof(TypeExpr),
       [](Context &c, P, StringRef t) { return TypeExpr::create(c, kLoc, t)->getValue(); }},
      {"copyStringPlain", false, 0,
       [](Context &c, P, StringRef t) { return copyStringPlain(c, t); }},
      {"MemberAccessExpr", false, sizeof(MemberAccessExpr),
       [](Context &c, P, StringRef t) {
         return MemberAccessExpr::create(c, kLoc, nullptr, t, Type())->getMemberName();
       }},
      {"doc comment", false, sizeof(PatternDecl),
       [](Context &c, P, StringRef t) {
         PatternDecl *decl = PatternDecl::create(c, kLoc, nullptr, std::nullopt, false, nullptr);
         decl->setDocComment(c, t);
         EXPECT_TRUE(decl->getDocComment().has_value());
         // The fallback text has 8 characters, a length that none of the tested texts has, so an
         // absent comment fails the size check instead of reading an empty optional.
         return decl->getDocComment().value_or("<absent>");
       }},
      {"UserConstraintDecl code block", false, sizeof(UserConstraintDecl),
       [](Context &c, P p, StringRef t) {
         std::optional<StringRef> block =
             UserConstraintDecl::createImpl(c, p.name, {}, {}, {}, t, nullptr, Type())
                 ->getCodeBlock();
         EXPECT_TRUE(block.has_value());
         return block.value_or("<absent>");
       }},
      {"UserRewriteDecl code block", false, sizeof(UserRewriteDecl),
       [](Context &c, P p, StringRef t) {
         std::optional<StringRef> block =
             UserRewriteDecl::createImpl(c, p.name, {}, {}, t, nullptr, Type())->getCodeBlock();
         EXPECT_TRUE(block.has_value());
         return block.value_or("<absent>");
       }},
      {"native input type", false,
       sizeof(UserConstraintDecl) + sizeof(VariableDecl *) + sizeof(StringRef),
       [](Context &c, P p, StringRef t) {
         // One input brings one trailing pointer, and one native type brings one trailing
         // StringRef. These are the two extra terms in fixedBytes; the characters of the type come
         // on top.
         VariableDecl *inputs[] = {p.variable};
         StringRef natives[] = {t};
         std::optional<StringRef> native =
             UserConstraintDecl::createImpl(c, p.name, inputs, natives, {}, std::nullopt, nullptr,
                                            Type())
                 ->getNativeInputType(0);
         EXPECT_TRUE(native.has_value());
         return native.value_or("<absent>");
       }},
  };
}

TEST_F(NodeTest, CopyRulesHoldForEveryCopiedText) {
  // The explicit length keeps the text with an inner NUL at 3 bytes. Built from the literal alone
  // it would end after the first character and not show that copies go by size.
  const std::string texts[] = {"", "x", "i32", std::string("a\0b", 3),
                               std::string(5000, 'q')};  // the last one needs a slab of its own
  const Prerequisites &p = pre();
  for (const CopyUser &user : copyUsers()) {
    for (const std::string &storage : texts) {
      SCOPED_TRACE(std::string(user.name) + " of " + std::to_string(storage.size()) + " bytes");
      // Never a null pointer, even when empty, so "returned unchanged" is visible.
      StringRef text(storage.c_str(), storage.size());
      uint64_t before = bytes();
      StringRef copy = user.copy(context, p, text);
      // For "i32" this gives 3 bytes under the plain rule and 4 with the NUL. Empty text costs 0
      // under both, so not even a terminator is stored for it.
      uint64_t textBytes = text.empty() ? 0 : text.size() + (user.withNul ? 1 : 0);
      EXPECT_EQ(bytes() - before, user.fixedBytes + textBytes);
      // Has to stop the test on a mismatch, because the comparison below reads text.size() bytes
      // from the copy.
      ASSERT_EQ(copy.size(), text.size());
      if (text.empty()) {
        // The rules differ for empty text: the one with the NUL returns the caller's pointer
        // unchanged, the plain one returns a null pointer. A caller of the first must therefore
        // not assume that an empty result lies in the arena.
        EXPECT_EQ(copy.data(), user.withNul ? text.data() : nullptr);
        // Leaves before the checks that read through the pointer, which is null for an empty plain
        // copy.
        continue;
      }
      EXPECT_NE(copy.data(), text.data());
      EXPECT_EQ(std::memcmp(copy.data(), text.data(), text.size()), 0);
      if (user.withNul) {
        // Valid under this rule alone. A plain copy ends at its last character, and the byte after
        // it belongs to whatever is allocated next.
        EXPECT_EQ(copy.data()[copy.size()], '\0');
      }
    }
  }
}

TEST_F(NodeTest, PlainCopiesAreExactlyTheirBytesWithoutTerminator) {
  // Byte-aligned copies follow one another directly when nothing lies in between.
  StringRef first = copyStringPlain(context, "abc");
  StringRef second = copyStringPlain(context, "de");
  // The distance of 3 is the length of "abc" with no terminator. An extra byte or any alignment
  // would move the second copy.
  EXPECT_EQ(second.data(), first.data() + 3);
  StringRef third = copyStringWithNul(context, "fg");
  EXPECT_EQ(third.data(), second.data() + 2);
  StringRef fourth = copyStringWithNul(context, "h");
  // Here the distance is 3 for a text of two characters, "fg" plus its NUL.
  EXPECT_EQ(fourth.data(), third.data() + 3);
}

TEST_F(NodeTest, DocCommentIsAbsentUntilSetAndKeepsOnlyTheLastText) {
  std::vector<KindEntry> entries = kindEntries();
  for (const KindEntry &entry : entries) {
    // Documentation comments belong to Decl, so kinds from the other categories are skipped before
    // the cast.
    if (entry.category != Category::kDecl && entry.category != Category::kConstraintDecl) continue;
    SCOPED_TRACE(entry.name);
    auto *decl = cast<Decl>(entry.make(context, pre()));
    EXPECT_FALSE(decl->getDocComment().has_value());

    decl->setDocComment(context, "");
    ASSERT_TRUE(decl->getDocComment().has_value());
    // An empty comment is stored by the plain rule as a null pointer of length 0. It still counts
    // as set, so presence must be asked of the optional and not of the pointer.
    EXPECT_EQ(decl->getDocComment()->data(), nullptr);
    EXPECT_EQ(decl->getDocComment()->size(), 0u);

    std::string first = "first", second = "second line";
    decl->setDocComment(context, first);
    decl->setDocComment(context, second);
    // Overwrites the caller's buffer at the same length, so a comment that merely referred to it
    // would now read as a row of '#'.
    second.assign(second.size(), '#');
    ASSERT_TRUE(decl->getDocComment().has_value());
    EXPECT_EQ(*decl->getDocComment(), "second line");

    // Setting empty text after a real one clears the text but does not return the declaration to
    // the absent state.
    decl->setDocComment(context, "");
    ASSERT_TRUE(decl->getDocComment().has_value());
    EXPECT_TRUE(decl->getDocComment()->empty());
  }
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
