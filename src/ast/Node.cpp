/*
 * Out-of-line support for node creation: fatal reports for counts that cannot be stored, and text
 * copies placed in the context's arena, which names and doc comments share.
 */
#include "NodeAllocation.h"
#include "support/FatalError.h"

namespace vorn {
namespace tesk {
namespace ast {

void detail::reportCountOverflow(StringRef kind, uint64_t count) {
  // A StringRef need not end in a NUL, so the precision bounds the print.
  reportFatalLine("tesk-ast: %.*s: count %llu does not fit its 32-bit field\n", int(kind.size()),
                  kind.data(), static_cast<unsigned long long>(count));
}

void detail::reportNativeInputTypesMismatch(uint64_t numInputs, uint64_t numNativeTypes) {
  // The format names the native types first, so the arguments go in the reverse of the parameter
  // order.
  reportFatalLine(
      "tesk-ast: vorn::tesk::ast::UserConstraintDecl: %llu native input types for %llu inputs\n",
      static_cast<unsigned long long>(numNativeTypes), static_cast<unsigned long long>(numInputs));
}

StringRef copyStringWithNul(Context &context, StringRef text) {
  // Empty text keeps the caller's pointer, with no NUL promised.
  if (text.empty()) return text;
  char *copy = static_cast<char *>(context.getArena().Allocate(text.size() + 1, Align(1)));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return StringRef(copy, text.size());
}

StringRef copyStringPlain(Context &context, StringRef text) {
  if (text.empty()) return StringRef();
  char *copy = static_cast<char *>(context.getArena().Allocate(text.size(), Align(1)));
  std::memcpy(copy, text.data(), text.size());
  return StringRef(copy, text.size());
}

const Name &Name::create(Context &context, StringRef name, SMRange location) {
  // Allocated before the text is copied, so the Name precedes its characters in the arena.
  void *memory = context.getArena().Allocate(sizeof(Name), Align(8));
  return *new (memory) Name(copyStringWithNul(context, name), location);
}

void Decl::setDocComment(Context &context, StringRef text) {
  docComment = copyStringPlain(context, text);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
