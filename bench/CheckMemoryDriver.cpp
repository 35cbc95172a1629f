// The peak resident memory of `tesk-ast check` on the JSON form of a module of 10^6 nodes, beside
// the file's size. The driver writes the file, runs the command on it as a child process and
// reads the child's maximum resident set size from wait4. The command must accept the file: a
// failed check prints the figures and fails, since it would not have read the whole tree.
//
//   tesk_ast_check_memory [--nodes=N] [--keep=PATH]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Trees.h"
#include "ast/TreeJSON.h"
#include "support/raw_ostream.h"

using namespace tesk_bench;

namespace {

constexpr double kGoal = 2.5;

bool writeModuleJSON(const std::string &path, uint64_t minNodes, uint64_t &numNodes) {
  BenchContext context;
  BuiltTree tree = buildModule(context.ast, minNodes);
  numNodes = tree.numNodes;
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::string text;
  {
    vorn::raw_buffered_string_ostream os(text, 1 << 16);
    writeTreeJSON(os, tree.root);
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

// Runs `tesk-ast check path`; false when it cannot run or does not exit with 0.
bool runCheck(const std::string &path, struct rusage &usage) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::execl(TESK_AST_TOOL_PATH, TESK_AST_TOOL_PATH, "check", path.c_str(), (char *)nullptr);
    std::perror("tesk_ast_check_memory: exec " TESK_AST_TOOL_PATH);
    std::_Exit(127);
  }
  int status = 0;
  if (::wait4(child, &status, 0, &usage) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  uint64_t minNodes = 1000000;
  std::string keep;
  for (int i = 1; i != argc; ++i) {
    if (std::strncmp(argv[i], "--nodes=", 8) == 0) {
      minNodes = std::strtoull(argv[i] + 8, nullptr, 10);
    } else if (std::strncmp(argv[i], "--keep=", 7) == 0) {
      keep = argv[i] + 7;
    } else {
      std::fprintf(stderr, "usage: tesk_ast_check_memory [--nodes=N] [--keep=PATH]\n");
      return 2;
    }
  }
  char pattern[] = "/tmp/tesk-ast-memory-XXXXXX";
  int fd = keep.empty() ? ::mkstemp(pattern) : -1;
  if (keep.empty() && fd < 0) {
    std::perror("tesk_ast_check_memory: mkstemp");
    return 1;
  }
  if (fd >= 0) ::close(fd);
  std::string path = keep.empty() ? std::string(pattern) : keep;

  uint64_t numNodes = 0;
  if (!writeModuleJSON(path, minNodes, numNodes)) {
    std::fprintf(stderr, "tesk_ast_check_memory: cannot write %s\n", path.c_str());
    if (keep.empty()) ::unlink(path.c_str());
    return 1;
  }
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    std::perror("tesk_ast_check_memory: stat");
    return 1;
  }
  long fileBytes = long(status.st_size);

  struct rusage usage {};
  bool accepted = runCheck(path, usage);
  if (keep.empty()) ::unlink(path.c_str());
  double peakBytes = double(usage.ru_maxrss) * 1024.0;  // ru_maxrss is in KiB on Linux
  double ratio = peakBytes / double(fileBytes);
  std::printf("| what | nodes | file bytes | peak resident bytes | peak / file | goal | met |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  // The goal is set for 10^6 nodes; a smaller file is mostly the process's own pages.
  bool judged = numNodes >= 1000000;
  std::printf("| tesk-ast check, module | %llu | %ld | %.0f | **%.3f** | %s | %s |\n",
              (unsigned long long)numNodes, fileBytes, peakBytes, ratio,
              judged ? "<= 2.50" : "- (goal at 10^6 nodes)",
              !judged          ? "-"
              : ratio <= kGoal ? "met"
                               : "NOT met");
  if (!accepted) {
    std::fprintf(stderr, "tesk_ast_check_memory: tesk-ast check did not accept the file\n");
    return 1;
  }
  return 0;
}
