// The builder of every node kind, shared by the reader's two paths: it reads an entry's fields by
// their roles in the kind's description and hands them to the kind's create through
// createFromFields. A reader gives `context`, `options`, the entry's `range` and `kind`, the
// field readers (childField, listField, typeField, textField, optionalTextField, flagField,
// benefitField, nameField, constraintsField, nativeInputTypesField), the checks (docCommentOf,
// checkRangeIsName, checkDerivedType) and `failAt(key, message)`, each false on a fault.
#ifndef TESK_AST_JSON_NODEBUILDERS_H
#define TESK_AST_JSON_NODEBUILDERS_H

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "TreeFields.h"
#include "ast/CreateFromFields.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

// What the reader hands a create for a parameter of type T.
template <typename T>
struct ReadValue {
  using type = T;
};
template <typename T>
struct ReadValue<ArrayRef<T *>> {
  using type = SmallVector<T *, 4>;
};
template <>
struct ReadValue<ArrayRef<ConstraintRef>> {
  using type = SmallVector<ConstraintRef, 4>;
};
template <>
struct ReadValue<Name> {
  using type = const Name *;
};

// The values of an entry's fields as kind K's create takes them, read by the field's role. The
// rules that check what the create cannot, each keyed on the parameter that takes the field:
// - a required name (`const Name &`), or the name that picks a create made from a name, gives
//   the node its range, so the entry's range must be the name's;
// - a location (SMLoc) is the node's whole range: its begin and end must be equal;
// - a range type (RangeType) must be a range type;
// - element names taken from a tuple type need a tuple type whose element types are those of
//   the kind's first list;
// - native input types are one per element of the first list, and only with some;
// - the operation is the one `resolveOperation` gives for the OpNameDecl child's name.
// After the first fault nothing more is read, and the create is not called.
template <typename Ret, typename... P>
constexpr bool takesTexts(Ret *(*)(Context &, P...)) {
  return (std::is_same_v<std::decay_t<P>, ArrayRef<StringRef>> || ...);
}
template <typename K>
constexpr bool createTakesTexts() {
  if constexpr (detail::HasOneCreate<K>::value)
    return takesTexts(&K::create);
  else if constexpr (detail::HasCreateImpl<K>::value)
    return takesTexts(&K::createImpl);
  else
    return false;
}

template <typename R, typename K>
class FieldValueReader {
  static constexpr bool kMayTakeTupleNames = createTakesTexts<K>();

 public:
  template <typename T>
  using Value = typename ReadValue<T>::type;

  explicit FieldValueReader(R &r) : r(r) {}

  bool ok() const { return good; }
  SMRange range() const { return r.range; }
  SMLoc location() {
    if (good && r.range.Start != r.range.End)
      good = r.failAt("range", std::string("a ") + kindName() +
                                   "'s range is one location: begin and end must be equal");
    return r.range.Start;
  }
  const qorv::Operation *operation(const OpNameDecl *opName) const {
    if (!good || !opName || !opName->getName() || !r.options.resolveOperation) return nullptr;
    return r.options.resolveOperation(opName->getName()->getName());
  }
  template <typename G>
  const Name *choiceName(Field, G) {
    const Name *name = nullptr;
    good = r.nameField(true, name) && (!name || r.checkRangeIsName(*name));
    return name;
  }

  template <typename T, typename G>
  Value<T> get(Field field, G) {
    Value<T> value{};
    if (!good) return value;
    if constexpr (std::is_same_v<T, Name>) {
      good = r.nameField(false, value) && r.checkRangeIsName(*value);
    } else if constexpr (std::is_same_v<T, const Name *>) {
      good = r.nameField(true, value);
    } else if constexpr (std::is_same_v<T, StringRef>) {
      std::string_view text;
      good = r.textField(field, text);
      value = StringRef(text);
    } else if constexpr (std::is_same_v<T, std::optional<StringRef>>) {
      good = r.optionalTextField(field, value);
    } else if constexpr (std::is_same_v<T, bool>) {
      good = r.flagField(field, value);
    } else if constexpr (std::is_same_v<T, std::optional<uint16_t>>) {
      good = r.benefitField(value);
    } else if constexpr (std::is_same_v<T, Type>) {
      good = r.typeField(field, value);
    } else if constexpr (std::is_same_v<T, RangeType>) {
      Type type;
      good = r.typeField(field, type);
      if (good && type && !RangeType::classof(type))
        good =
            r.failAt("type", std::string("the type of a ") + kindName() + " must be a range type");
      value = RangeType(type.getImpl());
    } else if constexpr (std::is_same_v<T, ArrayRef<StringRef>>) {
      value = tupleNames(field);
    } else if constexpr (std::is_same_v<T, ArrayRef<ConstraintRef>>) {
      good = r.constraintsField(value);
    } else if constexpr (std::is_pointer_v<T>) {
      Node *node = nullptr;
      good = r.childField(field, node);
      value = static_cast<T>(node);
    } else {
      good = r.listField(field, value);
      noteList(ArrayRef<typename T::value_type>(value));
    }
    return value;
  }
  // Native input types: one per element of the first list.
  template <typename T, typename N, typename G>
  ArrayRef<StringRef> get(Field, N, G) {
    if constexpr (kMayTakeTupleNames) {
      if (good) good = r.nativeInputTypesField(firstListSize, texts);
      return texts;
    } else {
      return {};
    }
  }

 private:
  const char *kindName() const { return json::kindName(r.kind); }

  // The first list's size, and its elements' types when a tuple type's names may need them.
  template <typename E>
  void noteList(ArrayRef<E> list) {
    if (listsSeen++ != 0) return;
    firstListSize = list.size();
    if constexpr (kMayTakeTupleNames && std::is_same_v<E, Expr *>)
      for (const Expr *element : list) firstListTypes.push_back(element->getType());
  }

  ArrayRef<StringRef> tupleNames(Field field) {
    if constexpr (!kMayTakeTupleNames) return {};
    Type type;
    good = r.typeField(field, type);
    if (!good) return {};
    if (!type || !TupleType::classof(type)) {
      good = r.failAt("type", std::string("the type of a ") + kindName() + " must be a tuple type");
      return {};
    }
    TupleType tuple(type.getImpl());
    ArrayRef<Type> elementTypes = tuple.getElementTypes();
    bool same = ArrayRef<Type>(firstListTypes) == elementTypes;
    if (!same) {
      good = r.failAt("type", "the tuple type's elements are not the types of the node's elements");
      return {};
    }
    return tuple.getElementNames();
  }

  R &r;
  bool good = true;
  unsigned listsSeen = 0;
  size_t firstListSize = 0;
  // Only kinds that take texts (element names or native input types) need these.
  struct None {};
  std::conditional_t<kMayTakeTupleNames, SmallVector<Type, 4>, None> firstListTypes;
  std::conditional_t<kMayTakeTupleNames, SmallVector<StringRef, 4>, None> texts;
};

// Reads an entry of kind K: the derived types first, then the create's fields, then the checks
// that need the node (the derived types must be the ones given) and its doc comment.
template <typename K, typename R>
Node *buildKind(R &r) {
  // Kinds derive one type at most.
  Type declared[1];
  size_t count = 0;
  bool good = true;
  forEachDerivedType<K>([&](Field field, auto) {
    assert(count < 1 && "more derived types than room for them");
    if (good) good = r.typeField(field, declared[count++]);
  });
  if (!good) return nullptr;
  FieldValueReader<R, K> values(r);
  K *node = createFromFields<K>(r.context, values);
  if (!node) return nullptr;
  size_t index = 0;
  forEachDerivedType<K>([&](Field, auto get) {
    if (good) good = r.checkDerivedType(node, declared[index++]);
    (void)get;
  });
  if (!good) return nullptr;
  if constexpr (std::is_base_of_v<Decl, K>)
    if (!r.docCommentOf(node)) return nullptr;
  return node;
}

template <typename R>
Node *buildNode(R &r, detail::NodeKind kind) {
  switch (kind) {
#define NODE(Class, Base)       \
  case detail::NodeKind::Class: \
    return buildKind<Class>(r);
#include "ast/NodeKinds.def"
    case detail::NodeKind::Unknown:
      break;
  }
  return nullptr;
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_NODEBUILDERS_H
