/*
 * Settles colour and line width for diagnostics from the option, the environment and the
 * descriptor. Width is looked up only for a terminal, whereas "always" gives colour on any
 * descriptor.
 */
#include "TerminalOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tesk_ast_tool {

using vorn::tesk::ast::RenderOptions;

namespace {

bool isSet(const char *name) {
  const char *value = std::getenv(name);
  return value && *value;
}

// COLUMNS as a positive decimal number of a sensible size, else 0.
unsigned columnsVariable() {
  const char *value = std::getenv("COLUMNS");
  if (!value || !*value) return 0;
  unsigned long columns = 0;
  for (const char *c = value; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    columns = columns * 10 + unsigned(*c - '0');
    // Testing after each digit keeps the next product small, at most 1000009, so a long run of
    // digits cannot overflow.
    if (columns > 100000) return 0;
  }
  return unsigned(columns);
}

unsigned terminalWidth(int fd) {
  if (unsigned columns = columnsVariable()) return columns;
  winsize size;
  std::memset(&size, 0, sizeof(size));
  // A terminal can answer the call and still report zero columns, which is treated as an unknown
  // width.
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col != 0) return size.ws_col;
  return 0;
}

}  // namespace

RenderOptions renderOptionsFor(int fd, const std::string &colorWhen) {
  RenderOptions options;
  bool terminal = isatty(fd) == 1;
  bool colour = colorWhen == "always";
  if (colorWhen == "auto") {
    const char *term = std::getenv("TERM");
    colour = terminal && !(term && std::strcmp(term, "dumb") == 0) && !isSet("NO_COLOR");
  }
  // "auto" is resolved by now, so the renderer is given a definite choice.
  options.color = colour ? RenderOptions::Color::Always : RenderOptions::Color::Never;
  if (terminal) options.screenWidth = terminalWidth(fd);
  return options;
}

}  // namespace tesk_ast_tool
