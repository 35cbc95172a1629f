// The qualified name of a class, read from the compiler's function signature text.
#ifndef VORN_SUPPORT_TYPENAME_H
#define VORN_SUPPORT_TYPENAME_H

#include "support/StringRef.h"

// Outside namespace vorn on purpose: GCC writes the template argument relative to the
// enclosing namespace, which would cut "vorn::" off the names of this library's classes.
namespace vorn_type_name {
template <typename DesiredTypeName>
inline vorn::StringRef signature() {
  return __PRETTY_FUNCTION__;
}
}  // namespace vorn_type_name

namespace vorn {

/// getTypeName<vorn::tesk::ast::Module>() is "vorn::tesk::ast::Module".
template <typename DesiredTypeName>
inline StringRef getTypeName() {
  StringRef text = vorn_type_name::signature<DesiredTypeName>();
  StringRef key = "DesiredTypeName = ";
  size_t start = text.find(key);
  assert(start != StringRef::npos && "unexpected function signature text");
  text = text.drop_front(start + key.size());
  size_t end = text.find(';');
  return text.substr(0, end != StringRef::npos ? end : text.size() - 1);
}

}  // namespace vorn

#endif  // VORN_SUPPORT_TYPENAME_H
