// Diagnostic records, the record under construction, and the engine that delivers them.
#ifndef TESK_AST_DIAGNOSTIC_H
#define TESK_AST_DIAGNOSTIC_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ArrayRef.h"
#include "support/Compiler.h"
#include "support/SMLoc.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace ast {

enum class DiagnosticSeverity : uint8_t { Error, Warning, Note, Remark };

/// A message with its severity and location, and notes that may have notes of their own.
class VORN_EXPORT Diagnostic {
 public:
  /// A diagnostic without notes; the message is copied.
  Diagnostic(DiagnosticSeverity severity, SMRange location, StringRef message)
      : severity(severity), message(message.str()), location(location) {}
  /// Handlers see a diagnostic only during their call; a copy is deep.
  Diagnostic(const Diagnostic &other);
  /// A deep copy, notes included.
  Diagnostic &operator=(const Diagnostic &other);
  /// Moves the message and notes.
  Diagnostic(Diagnostic &&) noexcept = default;
  /// Moves the message and notes.
  Diagnostic &operator=(Diagnostic &&) noexcept = default;
  ~Diagnostic();

  /// How serious the problem is.
  DiagnosticSeverity getSeverity() const { return severity; }
  /// The message text.
  StringRef getMessage() const { return message; }
  /// The source range the diagnostic points at.
  SMRange getLocation() const { return location; }
  /// The attached notes, in the order they were attached.
  ArrayRef<std::unique_ptr<Diagnostic>> getNotes() const { return notes; }

  /// A note at `noteLocation`, or at this diagnostic's location when none is given.
  Diagnostic &attachNote(StringRef noteMessage, std::optional<SMRange> noteLocation = {});

 private:
  DiagnosticSeverity severity;
  std::string message;
  SMRange location;
  std::vector<std::unique_ptr<Diagnostic>> notes;
};

class DiagnosticEngine;

/// A diagnostic being filled in. It is delivered once, by report() or when it goes out of scope
/// unreported; abandon() drops it deliberately.
class VORN_EXPORT InFlightDiagnostic {
 public:
  InFlightDiagnostic() = default;
  /// A diagnostic that `owner` delivers when it is reported.
  InFlightDiagnostic(DiagnosticEngine *owner, Diagnostic &&diagnostic)
      : owner(owner), diagnostic(std::move(diagnostic)) {}
  /// Takes over the diagnostic; `other` is left delivered.
  InFlightDiagnostic(InFlightDiagnostic &&other) noexcept
      : owner(other.owner), diagnostic(std::move(other.diagnostic)) {
    other.owner = nullptr;
    other.diagnostic.reset();
  }
  /// Reports the diagnostic held here first, then takes over `other`'s.
  InFlightDiagnostic &operator=(InFlightDiagnostic &&other) noexcept;
  InFlightDiagnostic(const InFlightDiagnostic &) = delete;
  InFlightDiagnostic &operator=(const InFlightDiagnostic &) = delete;
  ~InFlightDiagnostic() {
    if (owner) report();
  }

  /// True until the diagnostic is reported or abandoned.
  bool isInFlight() const { return owner != nullptr; }
  /// The diagnostic being filled in; only while isInFlight().
  Diagnostic &getDiagnostic() {
    assert(diagnostic && "diagnostic already reported");
    return *diagnostic;
  }
  /// Attaches a note to the diagnostic being filled in; see Diagnostic::attachNote.
  Diagnostic &attachNote(StringRef message, std::optional<SMRange> location = {}) {
    return getDiagnostic().attachNote(message, location);
  }

  /// Delivers the diagnostic to the engine's handler, if it has one, and empties this record.
  void report();
  /// Drops the diagnostic without delivering it.
  void abandon() {
    owner = nullptr;
    diagnostic.reset();
  }

 private:
  DiagnosticEngine *owner = nullptr;
  std::optional<Diagnostic> diagnostic;
};

/// Holds the client's handler. Diagnostics reported while no handler is installed are dropped.
class VORN_EXPORT DiagnosticEngine {
 public:
  /// What the engine calls with every reported diagnostic.
  using HandlerFn = std::function<void(Diagnostic &)>;

  DiagnosticEngine() = default;
  DiagnosticEngine(const DiagnosticEngine &) = delete;
  DiagnosticEngine &operator=(const DiagnosticEngine &) = delete;

  /// Replaces the handler; an empty function removes it.
  void setHandlerFn(HandlerFn fn) { handler = std::move(fn); }
  /// The installed handler, empty when there is none.
  const HandlerFn &getHandlerFn() const { return handler; }

  /// Starts a diagnostic of `severity`; it is delivered when reported.
  InFlightDiagnostic emit(DiagnosticSeverity severity, SMRange location, StringRef message) {
    return InFlightDiagnostic(this, Diagnostic(severity, location, message));
  }
  /// Starts an error.
  InFlightDiagnostic emitError(SMRange location, StringRef message) {
    return emit(DiagnosticSeverity::Error, location, message);
  }
  /// Starts a warning.
  InFlightDiagnostic emitWarning(SMRange location, StringRef message) {
    return emit(DiagnosticSeverity::Warning, location, message);
  }
  /// Starts a remark.
  InFlightDiagnostic emitRemark(SMRange location, StringRef message) {
    return emit(DiagnosticSeverity::Remark, location, message);
  }

 private:
  friend class InFlightDiagnostic;
  HandlerFn handler;
};

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_DIAGNOSTIC_H
