// Stand-in for an operation definition: the AST only stores and compares its address.
#ifndef QORV_OPERATION_H
#define QORV_OPERATION_H

namespace qorv {

/// Stands in for an operation definition: the syntax tree only stores its address.
class Operation {
 public:
  Operation() = default;
  Operation(const Operation &) = delete;
  Operation &operator=(const Operation &) = delete;
};

}  // namespace qorv

#endif  // QORV_OPERATION_H
