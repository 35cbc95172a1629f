// Stand-in for the operation-definition library's context: the AST only stores its address.
#ifndef QORV_CONTEXT_H
#define QORV_CONTEXT_H

namespace qorv {

class Context {
 public:
  Context() = default;
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
};

}  // namespace qorv

#endif  // QORV_CONTEXT_H
