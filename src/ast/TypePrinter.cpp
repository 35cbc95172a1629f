#include "NodePrinter.h"
#include "TypeDetail.h"

namespace vorn {
namespace tesk {
namespace ast {

void Type::print(raw_ostream &os) const {
  NodePrinter printer(os);
  printer.print(*this);
}

void detail::printTypeUntil(raw_ostream &os, Type type, function_ref<bool()> stop) {
  NodePrinter printer(os, nullptr, nullptr, stop);
  printer.print(type);
}

// The kind is read once and the storages' fields directly: the accessors in Types.h are
// out-of-line calls, and a dump prints a type on most of its lines. Ranges and tuples nest to any
// depth, so what is left open is kept on typeTasks rather than the call stack.
void NodePrinter::print(Type type) {
  assert(typeTasks.empty() && "one type text at a time");
  do {
    openType(type);
  } while (nextTupleElement(type) && !(typeStop && typeStop()));
  typeTasks.clear();
}

void NodePrinter::openType(Type type) {
  // A range's element comes first and its "Range" after: count the ranges on the way in.
  size_t ranges = 0;
  while (type && type.getTypeID() == TypeID::get<detail::RangeTypeStorage>()) {
    ++ranges;
    type = static_cast<const detail::RangeTypeStorage *>(type.getImpl())->elementType;
  }
  if (!type) {
    write("Type<NULL>");
    return writeRanges(ranges);
  }
  TypeID kind = type.getTypeID();
  if (kind == TypeID::get<detail::TupleTypeStorage>()) {
    if (ranges) typeTasks.push_back({nullptr, ranges});
    write("Tuple<");
    typeTasks.push_back({static_cast<const detail::TupleTypeStorage *>(type.getImpl()), 0});
    return;
  }
  if (kind == TypeID::get<detail::OperationTypeStorage>()) {
    // An empty name is no name: "Op" alone, as OperationType::getName has it.
    StringRef name = static_cast<const detail::OperationTypeStorage *>(type.getImpl())->name;
    if (name.empty()) {
      write("Op");
    } else {
      write("Op<");
      writeRaw(name);
      write(">");
    }
  }
#define SINGLETON_TYPE(Name, DumpText) \
  else if (kind == TypeID::get<detail::Name##TypeStorage>()) write(DumpText);
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
  writeRanges(ranges);
}

bool NodePrinter::nextTupleElement(Type &type) {
  while (!typeTasks.empty()) {
    TypeTask &open = typeTasks.back();
    if (!open.tuple) {
      writeRanges(open.index);
      typeTasks.pop_back();
      continue;
    }
    ArrayRef<Type> types = open.tuple->elementTypes;
    ArrayRef<StringRef> names = open.tuple->elementNames;
    // The two arrays are not checked for equal length when the tuple is made.
    size_t count = types.size() < names.size() ? types.size() : names.size();
    if (open.index == count) {
      write(">");
      typeTasks.pop_back();
      continue;
    }
    size_t index = open.index++;
    if (index != 0) write(", ");
    if (!names[index].empty()) {
      writeRaw(names[index]);
      write(": ");
    }
    type = types[index];
    return true;
  }
  return false;
}

void NodePrinter::writeRanges(size_t count) {
  for (; count != 0; --count) write("Range");
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
