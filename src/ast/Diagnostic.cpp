#include "ast/Diagnostic.h"

#include "support/FatalError.h"

namespace vorn {
namespace tesk {
namespace ast {

Diagnostic::Diagnostic(const Diagnostic &other)
    : severity(other.severity), message(other.message), location(other.location) {
  stopOnExhaustion([&] {
    notes.reserve(other.notes.size());
    for (const auto &note : other.notes) notes.push_back(std::make_unique<Diagnostic>(*note));
  });
}

Diagnostic &Diagnostic::operator=(const Diagnostic &other) {
  if (this != &other) *this = Diagnostic(other);
  return *this;
}

Diagnostic::~Diagnostic() {
  // Notes go first to last, each with its own notes before it.
  for (auto &note : notes) note.reset();
}

Diagnostic &Diagnostic::attachNote(StringRef noteMessage, std::optional<SMRange> noteLocation) {
  return stopOnExhaustion([&]() -> Diagnostic & {
    notes.push_back(std::make_unique<Diagnostic>(DiagnosticSeverity::Note,
                                                 noteLocation.value_or(location), noteMessage));
    return *notes.back();
  });
}

InFlightDiagnostic &InFlightDiagnostic::operator=(InFlightDiagnostic &&other) noexcept {
  if (this == &other) return *this;
  // The diagnostic this one held is not lost: it is delivered before it is replaced.
  if (owner) report();
  owner = other.owner;
  diagnostic = std::move(other.diagnostic);
  other.owner = nullptr;
  other.diagnostic.reset();
  return *this;
}

void InFlightDiagnostic::report() {
  if (owner) {
    if (owner->handler) owner->handler(*diagnostic);
    owner = nullptr;
  }
  if (diagnostic) diagnostic.reset();
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
