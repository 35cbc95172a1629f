#include "NodePrinter.h"
#include "TypeDetail.h"

namespace vorn {
namespace tesk {
namespace ast {

void Type::print(raw_ostream &os) const {
  NodePrinter printer(os);
  printer.print(*this);
}

// The kind is read once and the storages' fields directly: the accessors in Types.h are
// out-of-line calls, and a dump prints a type on most of its lines.
void NodePrinter::print(Type type) {
  if (!type) {
    write("Type<NULL>");
    return;
  }
  TypeID kind = type.getTypeID();
  if (kind == TypeID::get<detail::AttributeTypeStorage>()) {
    write("Attr");
  } else if (kind == TypeID::get<detail::ConstraintTypeStorage>()) {
    write("Constraint");
  } else if (kind == TypeID::get<detail::OperationTypeStorage>()) {
    // An empty name is no name: "Op" alone, as OperationType::getName has it.
    StringRef name = static_cast<const detail::OperationTypeStorage *>(type.getImpl())->name;
    if (name.empty()) {
      write("Op");
    } else {
      write("Op<");
      writeRaw(name);
      write(">");
    }
  } else if (kind == TypeID::get<detail::RangeTypeStorage>()) {
    print(static_cast<const detail::RangeTypeStorage *>(type.getImpl())->elementType);
    write("Range");
  } else if (kind == TypeID::get<detail::RewriteTypeStorage>()) {
    write("Rewrite");
  } else if (kind == TypeID::get<detail::TupleTypeStorage>()) {
    write("Tuple<");
    printTupleElements(TupleType(type.getImpl()));
    write(">");
  } else if (kind == TypeID::get<detail::TypeTypeStorage>()) {
    write("Type");
  } else if (kind == TypeID::get<detail::ValueTypeStorage>()) {
    write("Value");
  }
}

void NodePrinter::printTupleElements(TupleType type) {
  const auto *storage = static_cast<const detail::TupleTypeStorage *>(type.getImpl());
  ArrayRef<Type> types = storage->elementTypes;
  ArrayRef<StringRef> names = storage->elementNames;
  // The two arrays are not checked for equal length when the tuple is made.
  size_t count = types.size() < names.size() ? types.size() : names.size();
  for (size_t i = 0; i != count; ++i) {
    if (i != 0) write(", ");
    if (!names[i].empty()) {
      writeRaw(names[i]);
      write(": ");
    }
    print(types[i]);
  }
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
