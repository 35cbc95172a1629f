/*
 * Loads source texts into the SourceManager in two passes: first the --source arguments, then the
 * JSON's buffer names that still have no text. One set of names spans both passes, so a --source
 * text takes precedence over a file of the same name in the directory. A name from the JSON is
 * checked before it becomes part of a path, and escaped before it is printed. Without a directory
 * the leftover names are handed back, for warnDroppedRanges to report later.
 */
#include "SourceFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "InputFile.h"
#include "support/SourceManager.h"

namespace tesk_ast_tool {
namespace {

// A name from the JSON as it may be shown on a terminal: control bytes escaped, and cut to a
// prefix with the full length when long.
std::string shown(const std::string &name) {
  constexpr size_t kShownBytes = 120;
  std::string text;
  // The limit counts bytes of the name, not of the result: 120 control bytes come out as 480
  // characters.
  for (size_t i = 0; i != name.size() && i != kShownBytes; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes; the
    // cast lets UTF-8 through unchanged.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) {
      // Room for a backslash, an 'x', two hex digits and the closing NUL.
      char escape[5];
      std::snprintf(escape, sizeof(escape), "\\x%02x", c);
      text += escape;
    } else {
      text += char(c);
    }
  }
  if (name.size() > kShownBytes) text += "... (" + std::to_string(name.size()) + " bytes)";
  return "'" + text + "'";
}

// Whether --source-dir may read `name`, and if not, why.
const char *refusalOf(const std::string &name) {
  // The path is opened through c_str(), which ends at the first NUL, so the file opened would not
  // be the one the whole name spells.
  if (name.find('\0') != std::string::npos) return "holds a NUL byte";
  if (!name.empty() && name[0] == '/') return "is absolute";
  // Whole components are compared: "a/../b" is refused, while "a..b/c" passes. An empty name or a
  // trailing '/' gives an empty component, which is accepted here.
  for (size_t begin = 0; begin <= name.size();) {
    size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    if (name.compare(begin, end - begin, "..") == 0) return "has a '..' component";
    begin = end + 1;
  }
  return nullptr;
}

// Any failure of stat counts as absent, and a directory counts as present.
bool exists(const std::string &path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

struct SourceArgument {
  std::string name, path;
};

// PATH, or NAME=PATH. An argument naming an existing file as a whole is a path, so a file whose
// name holds '=' is still given by its path alone.
bool splitSourceArgument(const std::string &argument, SourceArgument &out) {
  size_t equals = argument.find('=');
  if (equals == std::string::npos || exists(argument)) {
    // A plain path doubles as the buffer's name, so ranges must name the buffer exactly as the
    // argument is written.
    out = {argument, argument};
    return true;
  }
  // "a=b=c" gives the name "a" and the path "b=c"; "=c" and "a=" are refused below.
  out = {argument.substr(0, equals), argument.substr(equals + 1)};
  if (out.name.empty() || out.path.empty()) {
    std::fprintf(stderr, "tesk-ast: --source '%s': NAME=PATH needs both a name and a path\n",
                 argument.c_str());
    return false;
  }
  return true;
}

}  // namespace

int addSourceFiles(const Invocation &invocation, const std::vector<std::string> &bufferNames,
                   vorn::SourceManager &sources, std::vector<std::string> &dropped) {
  // Names already dealt with, from either pass.
  std::set<std::string> given;
  bool stdinTaken = invocation.file == "-";
  for (const std::string &argument : invocation.sources) {
    SourceArgument source;
    if (!splitSourceArgument(argument, source)) return kBadUsage;
    if (!given.insert(source.name).second) {
      std::fprintf(stderr, "tesk-ast: --source gives the buffer '%s' twice\n", source.name.c_str());
      return kBadUsage;
    }
    // The exchange runs only for "-": the first use marks standard input as taken, and a second
    // one, or a first after the JSON itself came from there, is an error.
    if (source.path == "-" && std::exchange(stdinTaken, true)) {
      std::fputs("tesk-ast: standard input is given twice\n", stderr);
      return kBadUsage;
    }
    std::string text, reason;
    if (!readInput(source.path, text, reason)) {
      std::fprintf(stderr, "tesk-ast: cannot read source file '%s': %s\n", source.path.c_str(),
                   reason.c_str());
      return kInvalidInput;
    }
    sources.addBuffer(source.name, std::move(text));
  }

  const std::string &dir = invocation.sourceDir;
  if (!dir.empty()) {
    struct stat status;
    // Zero means a usable directory. Testing it up front lets the message name the directory
    // itself, even when no buffer needs reading from it.
    int error = ::stat(dir.c_str(), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (error) {
      std::fprintf(stderr, "tesk-ast: cannot read source directory '%s': %s\n", dir.c_str(),
                   std::strerror(error));
      return kInvalidInput;
    }
  }
  for (const std::string &name : bufferNames) {
    // A name listed twice is read or warned about once.
    if (!given.insert(name).second) continue;
    if (dir.empty()) {
      dropped.push_back(name);
      continue;
    }
    // A refused name ends the run; it is not added to `dropped`.
    if (const char *refusal = refusalOf(name)) {
      std::fprintf(stderr,
                   "tesk-ast: --source-dir: the buffer name %s %s; only names inside the "
                   "directory are read\n",
                   shown(name).c_str(), refusal);
      return kInvalidInput;
    }
    std::string path = dir.back() == '/' ? dir + name : dir + "/" + name;
    std::string text, reason;
    if (!readInput(path, text, reason)) {
      std::fprintf(stderr, "tesk-ast: cannot read the source of buffer %s from %s: %s\n",
                   shown(name).c_str(), shown(path).c_str(), reason.c_str());
      return kInvalidInput;
    }
    sources.addBuffer(name, std::move(text));
  }
  return -1;
}

void warnDroppedRanges(const std::vector<std::string> &dropped) {
  for (const std::string &name : dropped)
    std::fprintf(stderr,
                 "tesk-ast: warning: the ranges into buffer %s are dropped: no source of that "
                 "name is given (keep them with --source NAME=PATH or --source-dir DIR)\n",
                 shown(name).c_str());
}

}  // namespace tesk_ast_tool
