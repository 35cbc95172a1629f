// The source texts a tree's ranges point into, gathered from --source and --source-dir.
#ifndef TESK_AST_TOOL_SOURCEFILES_H
#define TESK_AST_TOOL_SOURCEFILES_H

#include <string>
#include <vector>

namespace vorn {
class SourceManager;
}  // namespace vorn

namespace tesk_ast_tool {

struct Invocation;

// Adds to `sources` the buffers the invocation gives and, with --source-dir, those of
// `bufferNames` (the JSON's `buffers`) found there; no path named inside the JSON is opened
// otherwise. The names left without a text go to `dropped`. Returns -1 on success, or the exit
// status after saying what is wrong.
int addSourceFiles(const Invocation &invocation, const std::vector<std::string> &bufferNames,
                   vorn::SourceManager &sources, std::vector<std::string> &dropped);

// One warning line on standard error for each buffer whose ranges are dropped.
void warnDroppedRanges(const std::vector<std::string> &dropped);

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_SOURCEFILES_H
