// Calls a kind's create from the values of its fields, so that the passes that make nodes of
// every kind (the copy, the JSON reader, the Python module) have no per-kind create calls.
//
// Each parameter of the create takes the field of the kind's description (ast/NodeFields.h) that
// holds what the parameter holds, in the description's order: the n-th parameter of a sort takes
// the n-th field of that sort. The sorts, keyed on the parameter's type:
//
//   Name, const Name &, const Name *      a name field
//   StringRef                             a text field
//   std::optional<StringRef>              an optional text (the doc comment is never one)
//   bool                                  a flag
//   std::optional<uint16_t>               a benefit
//   Type, RangeType                       a type field
//   T *, a Node class T                   a child or optional child of class T
//   ArrayRef<T *>                         a list of class T
//   ArrayRef<ConstraintRef>               constraint uses
//   ArrayRef<StringRef>                   the optional texts, one per element of the first list;
//                                         without such a field, the element names of the kind's
//                                         tuple type
//
// and three that no field gives: SMRange (the node's range), SMLoc (the node's range, which is
// one location) and `const qorv::Operation *` (the operation its OpNameDecl child names,
// resolved after the other arguments). Fields no parameter takes are derived by the create.
//
// Everything resolves at compile time; a copy or a read that goes through here makes the same
// calls a hand-written create call would.
#ifndef TESK_AST_CREATEFROMFIELDS_H
#define TESK_AST_CREATEFROMFIELDS_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ast/NodeFields.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "support/ArrayRef.h"
#include "support/Compiler.h"
#include "support/SMLoc.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

/// The sorts a create parameter can take its field from.
enum class FieldSort : uint8_t {
  Name,
  Text,
  OptText,
  OptTexts,
  Flag,
  Benefit,
  Type,
  Child,
  List,
  Uses,
  Range,
  Location,
  Operation,
  TupleNames
};

/// A create parameter's sort and, for children and lists, the class the field must hold.
template <FieldSort S, typename Class = void>
struct SortOf {
  /// The sort.
  static constexpr FieldSort sort = S;
  /// The class of node the field holds, or void.
  using NodeClass = Class;
};

/// The sort of create parameter type P (cv and reference removed).
template <typename P, typename = void>
struct ParamSort;
/// A name the create requires.
template <>
struct ParamSort<Name> : SortOf<FieldSort::Name> {};
/// A name the create may go without.
template <>
struct ParamSort<const Name *> : SortOf<FieldSort::Name> {};
/// A text.
template <>
struct ParamSort<StringRef> : SortOf<FieldSort::Text> {};
/// An optional text.
template <>
struct ParamSort<std::optional<StringRef>> : SortOf<FieldSort::OptText> {};
/// A flag.
template <>
struct ParamSort<bool> : SortOf<FieldSort::Flag> {};
/// A benefit.
template <>
struct ParamSort<std::optional<uint16_t>> : SortOf<FieldSort::Benefit> {};
/// A type.
template <>
struct ParamSort<Type> : SortOf<FieldSort::Type> {};
/// A range type.
template <>
struct ParamSort<RangeType> : SortOf<FieldSort::Type> {};
/// One text per element of the first list, or the tuple type's element names.
template <>
struct ParamSort<ArrayRef<StringRef>> : SortOf<FieldSort::OptTexts> {};
/// Constraint uses.
template <>
struct ParamSort<ArrayRef<ConstraintRef>> : SortOf<FieldSort::Uses, ConstraintDecl> {};
/// The node's range.
template <>
struct ParamSort<SMRange> : SortOf<FieldSort::Range> {};
/// The node's range as its one location.
template <>
struct ParamSort<SMLoc> : SortOf<FieldSort::Location> {};
/// The operation the node's OpNameDecl child names.
template <>
struct ParamSort<const qorv::Operation *> : SortOf<FieldSort::Operation> {};
/// A child of class T.
template <typename T>
struct ParamSort<T *, std::enable_if_t<std::is_base_of_v<Node, std::remove_const_t<T>>>>
    : SortOf<FieldSort::Child, std::remove_const_t<T>> {};
/// A list of children of class T.
template <typename T>
struct ParamSort<ArrayRef<T *>, std::enable_if_t<std::is_base_of_v<Node, std::remove_const_t<T>>>>
    : SortOf<FieldSort::List, std::remove_const_t<T>> {};

/// The sort of parameter type P as declared.
template <typename P>
using SortOfParam = ParamSort<std::remove_cv_t<std::remove_reference_t<P>>>;

/// How many of the parameters before index I have the sort of parameter I: the field parameter I
/// takes is the one with that many fields of its sort before it.
template <size_t I, typename... P>
constexpr unsigned ordinalOf() {
  using Params = std::tuple<P...>;
  using Mine = SortOfParam<std::tuple_element_t<I, Params>>;
  constexpr bool same[] = {
      (SortOfParam<P>::sort == Mine::sort &&
       std::is_same_v<typename SortOfParam<P>::NodeClass, typename Mine::NodeClass>)...,
      false};
  unsigned count = 0;
  for (size_t i = 0; i != I; ++i) count += same[i];
  return count;
}

/// Walks kind K's description and hands the field of sort S (and class C) with `ordinal` fields
/// of the same sort before it, with its accessor, to `fn`.
template <typename K, FieldSort S, typename C, typename Fn>
struct FieldFinder : FieldVisitorBase<FieldFinder<K, S, C, Fn>> {
  /// The kind whose description is walked.
  using NodeType = K;
  /// The number of fields of the sort still to pass.
  unsigned remaining;
  /// Called with the field and its accessor.
  Fn &fn;
  /// Whether the field was found.
  bool found = false;

  /// Looks for the field with `ordinal` fields of its sort before it.
  FieldFinder(unsigned ordinal, Fn &fn) : remaining(ordinal), fn(fn) {}

  /// A name field.
  template <typename G>
  void name(Field f, G get) {
    if constexpr (S == FieldSort::Name) hit(f, get);
  }
  /// A text field.
  template <typename G>
  void text(Field f, G get) {
    if constexpr (S == FieldSort::Text) hit(f, get);
  }
  /// An optional text; the doc comment is set apart from the create.
  template <typename G>
  void optText(Field f, G get) {
    if constexpr (S == FieldSort::OptText)
      if (f != Field::DocComment) hit(f, get);
  }
  /// One optional text per element.
  template <typename N, typename G>
  void optTexts(Field f, N count, G get) {
    if constexpr (S == FieldSort::OptTexts)
      if (!found && remaining-- == 0) {
        found = true;
        fn(f, count, get);
      }
  }
  /// A flag.
  template <typename G>
  void flag(Field f, G get) {
    if constexpr (S == FieldSort::Flag) hit(f, get);
  }
  /// A benefit.
  template <typename G>
  void benefit(Field f, G get) {
    if constexpr (S == FieldSort::Benefit) hit(f, get);
  }
  /// A type field.
  template <typename G>
  void type(Field f, G get) {
    if constexpr (S == FieldSort::Type || S == FieldSort::TupleNames) hit(f, get);
  }
  /// A child or optional child.
  template <typename D, typename T>
  void child(Field f, T *(D::*get)() const) {
    if constexpr (S == FieldSort::Child && std::is_same_v<std::remove_const_t<T>, C>) hit(f, get);
  }
  /// A list of children.
  template <typename D, typename T>
  void list(Field f, ArrayRef<T *> (D::*get)() const) {
    if constexpr (S == FieldSort::List && std::is_same_v<std::remove_const_t<T>, C>) hit(f, get);
  }
  /// Constraint uses.
  template <typename D>
  void uses(Field f, ArrayRef<ConstraintRef> (D::*get)() const) {
    if constexpr (S == FieldSort::Uses) hit(f, get);
  }

 private:
  template <typename G>
  VORN_ALWAYS_INLINE void hit(Field f, G get) {
    if (!found && remaining-- == 0) {
      found = true;
      fn(f, get);
    }
  }
};

/// Whether kind K's description has a field of sort S.
template <typename K, FieldSort S>
bool hasFieldOfSort() {
  auto ignore = [](auto...) {};
  FieldFinder<K, S, void, decltype(ignore)> finder(0, ignore);
  fields(static_cast<const K *>(nullptr), finder);
  return finder.found;
}

/// Room for one argument, made in place from what the source returns, so that a list the source
/// builds is never moved.
template <typename V>
class ArgBox {
 public:
  /// Empty.
  ArgBox() = default;
  /// Destroys the value, if made.
  ~ArgBox() {
    if (full) value().~V();
  }
  /// Not copied: the tuple of arguments stays where it is made.
  ArgBox(const ArgBox &) = delete;
  /// Not copied.
  ArgBox &operator=(const ArgBox &) = delete;

  /// Makes the value from what `make()` returns, with no copy or move in between.
  template <typename F>
  VORN_ALWAYS_INLINE void make(F &&make) {
    assert(!full && "a create parameter given two fields");
    ::new (static_cast<void *>(storage)) V(make());
    full = true;
  }
  /// Whether the value is made.
  bool isFull() const { return full; }
  /// The value, which must be made.
  V &value() {
    assert(full && "a create parameter no field of the kind fills");
    return *std::launder(reinterpret_cast<V *>(storage));
  }

 private:
  alignas(V) unsigned char storage[sizeof(V)];
  bool full = false;
};

/// Whether T is an ArgBox.
template <typename T>
struct IsArgBox : std::false_type {};
/// An ArgBox.
template <typename T>
struct IsArgBox<ArgBox<T>> : std::true_type {};

/// Turns a stored argument back into parameter type P: a required name is kept by address.
template <typename P, typename S>
VORN_ALWAYS_INLINE decltype(auto) unwrapArg(S &stored) {
  if constexpr (std::is_reference_v<P>)
    return *stored;
  else
    return static_cast<const S &>(stored);
}

/// What the argument of parameter type P is kept as: the source's value, made in place.
template <typename P, typename Source>
using ArgSlot = std::conditional_t<
    SortOfParam<P>::sort == FieldSort::Range, SMRange,
    std::conditional_t<
        SortOfParam<P>::sort == FieldSort::Location, SMLoc,
        std::conditional_t<SortOfParam<P>::sort == FieldSort::Operation, const qorv::Operation *,
                           ArgBox<typename Source::template Value<
                               std::remove_cv_t<std::remove_reference_t<P>>>>>>>;

/// Fills the argument of parameter I of K's create from `source` through the description.
template <typename K, size_t I, typename Source, typename... P, typename Slot>
VORN_ALWAYS_INLINE void fillArgument(Source &source, Slot &slot) {
  using Param = std::tuple_element_t<I, std::tuple<P...>>;
  using Q = std::remove_cv_t<std::remove_reference_t<Param>>;
  using Sort = SortOfParam<Param>;
  constexpr FieldSort sort = Sort::sort;
  if constexpr (sort == FieldSort::Range) {
    slot = source.range();
  } else if constexpr (sort == FieldSort::Location) {
    slot = source.location();
  } else if constexpr (sort == FieldSort::Operation) {
    slot = nullptr;  // resolved once every other argument is there
  } else {
    auto take = [&](Field field, auto... access) {
      slot.make([&] { return source.template get<Q>(field, access...); });
    };
    if constexpr (sort == FieldSort::OptTexts) {
      if (!hasFieldOfSort<K, FieldSort::OptTexts>()) {
        // No texts of its own: the names of the tuple type the kind states.
        FieldFinder<K, FieldSort::TupleNames, void, decltype(take)> finder(0, take);
        fields(static_cast<const K *>(nullptr), finder);
        assert(finder.found && "element names with no type field to hold them");
        return;
      }
    }
    FieldFinder<K, sort, typename Sort::NodeClass, decltype(take)> finder(ordinalOf<I, P...>(),
                                                                          take);
    fields(static_cast<const K *>(nullptr), finder);
    assert(finder.found && "a create parameter no field of the kind fills");
  }
}

/// The first OpNameDecl among the arguments, or null.
template <typename... A>
const OpNameDecl *firstOpNameDecl(A &...args) {
  const OpNameDecl *found = nullptr;
  auto look = [&](auto &arg) {
    if constexpr (std::is_same_v<std::decay_t<decltype(arg)>, ArgBox<const OpNameDecl *>>)
      if (!found && arg.isFull()) found = arg.value();
  };
  (look(args), ...);
  return found;
}

/// Calls `create` with arguments from `source`; see the file comment.
template <typename K, typename R, typename Source, typename... P, size_t... I>
VORN_ALWAYS_INLINE R *callWithFields(R *(*create)(Context &, P...), Context &context,
                                     Source &source, std::index_sequence<I...>) {
  std::tuple<ArgSlot<P, Source>...> args;
  // A fold over the comma: the source is asked in the order of the parameters.
  (fillArgument<K, I, Source, P...>(source, std::get<I>(args)), ...);
  auto resolve = [&](auto &arg) {
    if constexpr (std::is_same_v<std::decay_t<decltype(arg)>, const qorv::Operation *>)
      arg =
          source.operation(std::apply([](auto &...all) { return firstOpNameDecl(all...); }, args));
  };
  (resolve(std::get<I>(args)), ...);
  if (!source.ok()) return nullptr;
  auto value = [](auto &slot) -> auto & {
    if constexpr (IsArgBox<std::decay_t<decltype(slot)>>::value)
      return slot.value();
    else
      return slot;
  };
  return create(context, unwrapArg<P>(value(std::get<I>(args)))...);
}

template <typename K, typename = void>
struct HasOneCreate : std::false_type {};
template <typename K>
struct HasOneCreate<K, std::void_t<decltype(&K::create)>> : std::true_type {};
template <typename K, typename = void>
struct HasCreateImpl : std::false_type {};
template <typename K>
struct HasCreateImpl<K, std::void_t<decltype(&K::createImpl)>> : std::true_type {};

/// Calls one create of K with arguments from `source`.
template <typename K, typename R, typename Source, typename... P>
VORN_ALWAYS_INLINE R *callCreate(R *(*create)(Context &, P...), Context &context, Source &source) {
  return callWithFields<K>(create, context, source, std::index_sequence_for<P...>());
}

/// How many of the parameters P have sort S.
template <FieldSort S, typename... P>
constexpr unsigned countOfSort() {
  return (0u + ... + unsigned(SortOfParam<P>::sort == S));
}

/// Calls `fn(field, accessor)` for each type field of K that the create with parameters P takes
/// no parameter for: the type the create derives.
template <typename K, typename Fn, typename... P>
struct DerivedTypeLister : FieldVisitorBase<DerivedTypeLister<K, Fn, P...>> {
  /// The kind whose description is walked.
  using NodeType = K;
  /// Called for each derived type field.
  Fn &fn;
  /// The type fields met so far.
  unsigned seen = 0;
  /// Whether the element names come from the kind's first type field.
  bool namesFromType;

  /// Lists the derived types to `fn`.
  DerivedTypeLister(Fn &fn)
      : fn(fn),
        namesFromType(countOfSort<FieldSort::OptTexts, P...>() != 0 &&
                      !hasFieldOfSort<K, FieldSort::OptTexts>()) {}

  /// A type field: derived unless a Type parameter, or the element names, take it.
  template <typename G>
  void type(Field f, G get) {
    unsigned ordinal = seen++;
    bool taken = ordinal < countOfSort<FieldSort::Type, P...>() || (namesFromType && ordinal == 0);
    if (!taken) fn(f, get);
  }
};

/// Lists the derived types of K for the create `create`.
template <typename K, typename R, typename Fn, typename... P>
VORN_ALWAYS_INLINE void listDerivedTypes(R *(*)(Context &, P...), Fn &fn) {
  DerivedTypeLister<K, Fn, P...> lister(fn);
  fields(static_cast<const K *>(nullptr), lister);
}

}  // namespace detail

/// Makes a node of kind K in `context` through K's create, whose arguments come from `source`
/// field by field as the kind's description gives them (see the file comment for which field
/// each parameter takes).
///
/// `source` provides `range()` (an SMRange), `location()` (an SMLoc), `operation(const
/// OpNameDecl *)` and `get<T>(Field, accessor...)`, the value for a parameter of type T from the
/// field read by the accessor (optional texts get the count accessor before the text's; element
/// names taken from a tuple type get the type's accessor). `Source::Value<T>` is the type of that
/// value: anything that converts to the parameter, a container for a list, a pointer for a
/// required name (T is then Name). A kind
/// with a create from its name and one from its range asks `choiceName(Field, accessor)` and uses
/// the first when that gives a name. `ok()` says whether every value could be given; when it is
/// false once the values are asked for, the create is not called and the result is null.
template <typename K, typename Source>
VORN_ALWAYS_INLINE K *createFromFields(Context &context, Source &source) {
  if constexpr (detail::HasOneCreate<K>::value) {
    return detail::callCreate<K>(&K::create, context, source);
  } else if constexpr (detail::HasCreateImpl<K>::value) {
    return detail::callCreate<K>(&K::createImpl, context, source);
  } else {
    using ByName = K *(*)(Context &, const Name &);
    using ByRange = K *(*)(Context &, SMRange);
    const Name *name = source.choiceName(detail::Field::Name, &K::getName);
    if (!source.ok()) return nullptr;
    if (name) return static_cast<ByName>(&K::create)(context, *name);
    return static_cast<ByRange>(&K::create)(context, source.range());
  }
}

/// Calls `fn(field, accessor)` for each type field of K its create takes no parameter for, whose
/// value the create derives from the others (a field that gives the element names of a tuple is
/// taken).
template <typename K, typename Fn>
VORN_ALWAYS_INLINE void forEachDerivedType(Fn &&fn) {
  if constexpr (detail::HasOneCreate<K>::value)
    detail::listDerivedTypes<K>(&K::create, fn);
  else if constexpr (detail::HasCreateImpl<K>::value)
    detail::listDerivedTypes<K>(&K::createImpl, fn);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_CREATEFROMFIELDS_H
