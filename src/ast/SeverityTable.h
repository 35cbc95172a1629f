// What each diagnostic severity is called where it is written: the rendered word and its colour,
// and the SARIF level, default rule id and rule description.
#ifndef TESK_AST_SEVERITYTABLE_H
#define TESK_AST_SEVERITYTABLE_H

#include <cstddef>
#include <iterator>

#include "ast/Diagnostic.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace ast {

struct SeverityNames {
  StringRef word;
  StringRef color;
  StringRef sarifLevel;
  StringRef ruleId;
  StringRef ruleDescription;
};

// Rows in the order of the enumerators.
inline constexpr SeverityNames kSeverityNames[] = {
    {"error", "\x1b[1;31m", "error", "tesk.error", "An error the tool reported."},
    {"warning", "\x1b[1;35m", "warning", "tesk.warning", "A warning the tool reported."},
    {"note", "\x1b[1;36m", "note", "tesk.note", "A note the tool reported."},
    {"remark", "\x1b[1m", "none", "tesk.remark", "A remark the tool reported."},
};
static_assert(std::size(kSeverityNames) == size_t(DiagnosticSeverity::Remark) + 1,
              "one row per severity");

// A value outside the enumerators (a cast from a stored number) is written as an error.
inline const SeverityNames &severityNames(DiagnosticSeverity severity) {
  size_t row = size_t(severity);
  return kSeverityNames[row < std::size(kSeverityNames) ? row : 0];
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_SEVERITYTABLE_H
