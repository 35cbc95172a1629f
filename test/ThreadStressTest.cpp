// Threads: many threads released at once resolve the node kinds' identities for the first time,
// each building, walking and dumping trees in a context of its own; and several threads walk and
// dump one finished tree that they share. scripts/run-tsan.sh runs these under ThreadSanitizer.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DumpTestUtil.h"
#include "ast/Context.h"
#include "ast/DeclScope.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"
#include "support/raw_ostream.h"

extern char **environ;

namespace vorn {
namespace tesk {
namespace ast {
namespace {

constexpr int kThreads = 16;
constexpr int kIterationsPerThread = 100;
constexpr int kSharedTreeThreads = 8;
constexpr int kSharedTreeIterations = 50;
constexpr int kPatternsPerTree = 6;
// Set in the environment of the child process that runs the first-use race.
constexpr const char *kChildVariable = "TESK_AST_STRESS_CHILD";

// The identity of every kind, from the kinds table.
using Resolver = TypeID (*)();
const Resolver kResolvers[] = {
#define NODE(Class, Base) &TypeID::get<Class>,
#include "ast/NodeKinds.def"
};
const char *const kKindNames[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
};
constexpr size_t kNumKinds = sizeof(kResolvers) / sizeof(kResolvers[0]);

// The guard byte the compiler keeps beside a kind's cached identity: zero until the cached value
// has been set. Found only when the identity caches are dynamic symbols (the shared build).
const unsigned char *identityGuard(const char *kind) {
  std::string symbol = "_ZGVZN4vorn6detail14TypeIDResolverINS_4tesk3ast" +
                       std::to_string(std::strlen(kind)) + kind + "EvE13resolveTypeIDEvE2id";
  return static_cast<const unsigned char *>(dlsym(RTLD_DEFAULT, symbol.c_str()));
}

// A tree that reaches every kind, with a variable and its constraints shared by many uses, and
// every node it made so a walk can be compared with them.
struct EveryKindTree {
  Module *module = nullptr;
  std::vector<const Node *> nodes;
};

class TreeBuilder {
 public:
  explicit TreeBuilder(Context &context) : context(context) {}

  EveryKindTree build() {
    Type value = ValueType::get(context);
    Type opType = OperationType::get(context, StringRef("test.op"));
    TypeExpr *i32 = keep(TypeExpr::create(context, {}, "i32"));
    OpNameDecl *opName = keep(OpNameDecl::create(context, name("test.op")));
    ConstraintDecl *opConstraint = keep(OpConstraintDecl::create(context, {}, opName));
    ConstraintDecl *valueConstraint = keep(ValueConstraintDecl::create(context, {}, i32));
    ConstraintDecl *attrConstraint = keep(AttrConstraintDecl::create(context, {}, i32));
    VariableDecl *root = var("root", opType, {opConstraint});
    VariableDecl *in = var("in", value, {valueConstraint, attrConstraint});
    VariableDecl *types = var("types", TypeRangeType::get(context),
                              {keep(TypeRangeConstraintDecl::create(context, {}))});
    VariableDecl *values = var("values", ValueRangeType::get(context),
                               {keep(ValueRangeConstraintDecl::create(context, {}, nullptr))});
    VariableDecl *type =
        var("type", TypeType::get(context), {keep(TypeConstraintDecl::create(context, {}))});
    UserConstraintDecl *isFoo = keep(
        UserConstraintDecl::createImpl(context, name("IsFoo"), {in}, {"Value"}, {},
                                       StringRef("return ok;"), nullptr, TupleType::get(context)));

    std::vector<Decl *> children = {root, in, types, values, type, isFoo};
    for (int i = 0; i != kPatternsPerTree; ++i) {
      NamedAttributeDecl *attr = keep(NamedAttributeDecl::create(
          context, name("value"), keep(AttributeExpr::create(context, {}, "1 : i32"))));
      OperationExpr *op = keep(
          OperationExpr::create(context, {}, nullptr, opName, {ref(in, value), ref(values, value)},
                                {ref(type, value), ref(types, value)}, {attr}));
      VariableDecl *made = keep(VariableDecl::create(context, name("made"), opType, op, {}));
      Expr *member = keep(MemberAccessExpr::create(context, {}, ref(made, opType), "0", value));
      Expr *tuple = keep(TupleExpr::create(context, {}, {member, ref(in, value)}, {"first", ""}));
      Expr *range = keep(
          RangeExpr::create(context, {}, {ref(in, value), member}, ValueRangeType::get(context)));
      CompoundStmt *rewriteBody =
          block({keep(LetStmt::create(context, {}, made)),
                 keep(ReplaceStmt::create(context, {}, ref(root, opType), {member, range}))});
      UserRewriteDecl *build = keep(UserRewriteDecl::createImpl(
          context, name("Build"), {in}, {}, std::nullopt,
          block({keep(ReturnStmt::create(context, {}, tuple))}), tuple->getType()));
      Expr *call = keep(CallExpr::create(context, {}, ref(isFoo, ConstraintType::get(context)),
                                         {ref(in, value)}, TupleType::get(context), true));
      Expr *callBuild = keep(CallExpr::create(context, {}, ref(build, RewriteType::get(context)),
                                              {ref(in, value)}, tuple->getType()));
      CompoundStmt *body = block(
          {call, callBuild, keep(RewriteStmt::create(context, {}, ref(root, opType), rewriteBody)),
           keep(EraseStmt::create(context, {}, ref(root, opType)))});
      children.push_back(build);
      children.push_back(
          keep(PatternDecl::create(context, {}, &name("P"), uint16_t(i), i % 2 == 0, body)));
    }
    tree.module = keep(Module::create(context, SMLoc(), children));
    return std::move(tree);
  }

 private:
  template <typename T>
  T *keep(T *node) {
    tree.nodes.push_back(node);
    return node;
  }
  const Name &name(StringRef text) { return Name::create(context, text, SMRange()); }
  VariableDecl *var(StringRef text, Type type, std::vector<ConstraintDecl *> constraints) {
    std::vector<ConstraintRef> refs;
    for (ConstraintDecl *constraint : constraints) refs.push_back(ConstraintRef(constraint));
    return keep(VariableDecl::create(context, name(text), type, nullptr, refs));
  }
  DeclRefExpr *ref(Decl *decl, Type type) {
    return keep(DeclRefExpr::create(context, {}, decl, type));
  }
  CompoundStmt *block(std::vector<Stmt *> children) {
    return keep(CompoundStmt::create(context, {}, children));
  }

  Context &context;
  EveryKindTree tree;
};

std::vector<const Node *> walkOrder(const Node *root) {
  std::vector<const Node *> order;
  root->walk([&](const Node *node) { order.push_back(node); });
  return order;
}

std::string rawDump(const Node *root) {
  std::string text;
  raw_string_ostream os(text);
  root->print(os);
  return text;
}

// What one thread found wrong, as text the main thread reports.
struct ThreadReport {
  std::vector<TypeID> identities;
  std::string firstDump;
  std::vector<std::string> problems;
  void problem(const std::string &text) {
    if (problems.size() < 8) problems.push_back(text);
  }
};

// One thread's work in a context of its own: the kinds first (in an order shared with a few
// other threads, so several race on the same first use), then trees, types and a scope.
void buildWalkAndPrint(int thread, ThreadReport &report) {
  report.identities.resize(kNumKinds);
  size_t start = size_t(thread % 4) * 7;
  for (size_t i = 0; i != kNumKinds; ++i) {
    size_t kind = (start + i) % kNumKinds;
    report.identities[kind] = kResolvers[kind]();
  }

  static qorv::Operation operation;
  for (int iteration = 0; iteration != kIterationsPerThread; ++iteration) {
    qorv::Context qorvContext;
    Context context(qorvContext);
    EveryKindTree tree = TreeBuilder(context).build();

    std::vector<const Node *> walked = walkOrder(tree.module);
    std::vector<const Node *> expected = tree.nodes;
    std::sort(walked.begin(), walked.end());
    std::sort(expected.begin(), expected.end());
    if (walked != expected) report.problem("the walk does not reach exactly the nodes made");

    std::string dump = testing::normalizeAddresses(rawDump(tree.module));
    if (iteration == 0)
      report.firstDump = dump;
    else if (dump != report.firstDump)
      report.problem("the dump differs from the thread's first one");

    OperationType named = OperationType::get(context, StringRef("test.op"), &operation);
    OperationType unnamed = OperationType::get(context, std::nullopt, &operation);
    if (OperationType::get(context, StringRef("test.op"), &operation) != named ||
        OperationType::get(context, StringRef(""), &operation) != unnamed)
      report.problem("equal operation keys gave different types");
    if (named.refineWith(unnamed) != named || unnamed.refineWith(named) != named)
      report.problem("a named and an unnamed operation do not refine to the named one");
    Type tuple = TupleType::get(context, {named, RangeType::get(context, named)}, {"a", ""});
    if (TupleType::get(context, {named, RangeType::get(context, named)}, {"a", ""}) != tuple)
      report.problem("equal tuple keys gave different types");

    DeclScope scope;
    for (Decl *decl : tree.module->getChildren()) scope.add(decl);
    if (!scope.lookup("in") || !scope.lookup("P") || scope.lookup("missing"))
      report.problem("the scope of the module's declarations answers wrongly");
  }
}

// Runs `work` on `count` threads that start together once all of them exist.
template <typename Work>
void runReleasedTogether(int count, Work work) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i != count; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      work(i);
    });
  }
  while (ready.load() != count) std::this_thread::yield();
  go.store(true);
  for (std::thread &thread : threads) thread.join();
}

// Runs in a process of its own, started by FirstUseOfEveryKindRacesInAFreshProcess: nothing in it
// has used a node kind before the threads do.
TEST(ThreadStressChild, DISABLED_FirstUseRace) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs only in the child process";

  // Where the caches are visible, check that none is set yet and that they all are afterwards,
  // so the race below is the first use and the guards read are the ones the code uses.
  std::vector<const unsigned char *> guards;
  for (const char *kind : kKindNames) guards.push_back(identityGuard(kind));
  bool guardsVisible = std::all_of(guards.begin(), guards.end(), [](auto *g) { return g; });
  if (guardsVisible) {
    for (size_t i = 0; i != kNumKinds; ++i) {
      ASSERT_EQ(*guards[i], 0) << kKindNames[i] << " was resolved before the race";
    }
  }
  std::printf("identity guards %s\n", guardsVisible ? "checked" : "not visible in this build");

  std::vector<ThreadReport> reports(kThreads);
  runReleasedTogether(kThreads, [&](int i) { buildWalkAndPrint(i, reports[i]); });

  for (size_t i = 0; i != kNumKinds; ++i) {
    if (guardsVisible) {
      EXPECT_NE(*guards[i], 0) << kKindNames[i];
    }
    TypeID id = kResolvers[i]();
    EXPECT_NE(id, TypeID()) << kKindNames[i];
    for (size_t j = 0; j != i; ++j) EXPECT_NE(id, kResolvers[j]()) << kKindNames[i];
  }
  // The reference is made only now, by this thread, after the threads' first uses.
  qorv::Context qorvContext;
  Context context(qorvContext);
  std::string reference = testing::normalizeAddresses(rawDump(TreeBuilder(context).build().module));
  for (int t = 0; t != kThreads; ++t) {
    for (const std::string &problem : reports[t].problems)
      ADD_FAILURE() << "thread " << t << ": " << problem;
    for (size_t i = 0; i != kNumKinds; ++i)
      EXPECT_EQ(reports[t].identities[i], kResolvers[i]())
          << "thread " << t << ", " << kKindNames[i];
    EXPECT_EQ(reports[t].firstDump, reference) << "thread " << t;
  }
  std::printf("%d threads x %d trees of %d nodes\n", kThreads, kIterationsPerThread,
              int(TreeBuilder(context).build().nodes.size()));
}

// The race has to be the first use in its process, which this test binary cannot promise after
// other tests have run, so it runs the child test above in a new process of the same binary.
TEST(ThreadStressTest, FirstUseOfEveryKindRacesInAFreshProcess) {
  char outputPath[] = "/tmp/tesk-ast-stress-XXXXXX";
  int outputFd = mkstemp(outputPath);
  ASSERT_GE(outputFd, 0);
  close(outputFd);

  std::string filter = "--gtest_filter=ThreadStressChild.DISABLED_FirstUseRace";
  char *argv[] = {const_cast<char *>("tesk_ast_tests"), filter.data(),
                  const_cast<char *>("--gtest_also_run_disabled_tests"), nullptr};
  std::vector<std::string> environment = {std::string(kChildVariable) + "=1"};
  for (char **entry = environ; *entry; ++entry) environment.push_back(*entry);
  std::vector<char *> envp;
  for (std::string &entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath, O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0) << std::strerror(spawned);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  std::stringstream output;
  output << std::ifstream(outputPath).rdbuf();
  unlink(outputPath);
  std::printf("%s", output.str().c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // An exit status of 0 alone would also follow from a filter that matched nothing.
  EXPECT_NE(output.str().find("[       OK ] ThreadStressChild.DISABLED_FirstUseRace"),
            std::string::npos);
}

// One finished tree, walked and dumped by several threads at once, gives each of them exactly
// the single-thread result.
TEST(ThreadStressTest, SharedFinishedTreeWalkedAndPrintedConcurrently) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  EveryKindTree tree = TreeBuilder(context).build();
  const std::vector<const Node *> order = walkOrder(tree.module);
  const std::string dump = rawDump(tree.module);
  ASSERT_EQ(std::set<const Node *>(order.begin(), order.end()).size(), tree.nodes.size());

  std::vector<int> mismatches(kSharedTreeThreads, 0);
  runReleasedTogether(kSharedTreeThreads, [&](int i) {
    for (int iteration = 0; iteration != kSharedTreeIterations; ++iteration) {
      if (walkOrder(tree.module) != order) ++mismatches[i];
      if (rawDump(tree.module) != dump) ++mismatches[i];
    }
  });
  for (int i = 0; i != kSharedTreeThreads; ++i) EXPECT_EQ(mismatches[i], 0) << "thread " << i;
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
