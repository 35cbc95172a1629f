// Collected diagnostics as a SARIF 2.1.0 log, the form code-scanning tools read.
#ifndef TESK_AST_SARIFLOG_H
#define TESK_AST_SARIFLOG_H

#include "ast/DiagnosticHandlers.h"
#include "support/ArrayRef.h"
#include "support/Compiler.h"
#include "support/SourceManager.h"
#include "support/StringRef.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {

/// Writes one SARIF 2.1.0 log with one run of the tool and one result per diagnostic, its notes
/// as related locations, and the tool's rules, one for each rule id the results use. Buffer names
/// become relative URIs, percent-encoded, except absolute paths, which become file URIs. Columns
/// are written in code points, as SARIF counts them. Where `sources` holds the named buffer, each
/// region carries the marked text as its snippet and the whole lines holding it as its context.
VORN_EXPORT void writeSarifLog(raw_ostream &os, const SourceManager &sources,
                               ArrayRef<CollectedDiagnostic> diagnostics, StringRef toolName,
                               StringRef toolVersion, StringRef informationUri = "urn:tesk-ast");

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_SARIFLOG_H
