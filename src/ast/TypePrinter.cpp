#include "NodePrinter.h"

namespace vorn {
namespace tesk {
namespace ast {

void Type::print(raw_ostream &os) const {
  NodePrinter printer(os);
  printer.print(*this);
}

void NodePrinter::print(Type type) {
  if (!type) {
    write("Type<NULL>");
    return;
  }
  if (AttributeType::classof(type)) {
    write("Attr");
  } else if (ConstraintType::classof(type)) {
    write("Constraint");
  } else if (OperationType::classof(type)) {
    write("Op");
    if (std::optional<StringRef> name = OperationType(type.getImpl()).getName()) {
      write("<");
      writeRaw(*name);
      write(">");
    }
  } else if (RangeType::classof(type)) {
    print(RangeType(type.getImpl()).getElementType());
    write("Range");
  } else if (RewriteType::classof(type)) {
    write("Rewrite");
  } else if (TupleType::classof(type)) {
    write("Tuple<");
    printTupleElements(TupleType(type.getImpl()));
    write(">");
  } else if (TypeType::classof(type)) {
    write("Type");
  } else if (ValueType::classof(type)) {
    write("Value");
  }
}

void NodePrinter::printTupleElements(TupleType type) {
  ArrayRef<Type> types = type.getElementTypes();
  ArrayRef<StringRef> names = type.getElementNames();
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
