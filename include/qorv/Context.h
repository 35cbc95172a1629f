// Stand-in for the operation-definition library's context: the AST only stores its address.
#ifndef QORV_CONTEXT_H
#define QORV_CONTEXT_H

namespace qorv {

/// Stands in for the operation-definition library's context: the syntax tree only stores
/// its address and passes it on.
class Context {
 public:
  Context() = default;
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
};

}  // namespace qorv

#endif  // QORV_CONTEXT_H
