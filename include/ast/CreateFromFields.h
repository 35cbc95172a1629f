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

/// Turns a stored argument back into parameter type P.
template <typename P, typename S>
VORN_ALWAYS_INLINE decltype(auto) unwrapArg(S &stored) {
  if constexpr (std::is_reference_v<P>)
    return *stored;
  else
    return static_cast<const S &>(stored);
}

/// The argument of parameter I of K's create, taken from `source` through the description.
template <typename K, size_t I, typename Source, typename... P>
VORN_ALWAYS_INLINE auto fieldArgument(Source &source) {
  using Param = std::tuple_element_t<I, std::tuple<P...>>;
  using Q = std::remove_cv_t<std::remove_reference_t<Param>>;
  using Sort = SortOfParam<Param>;
  constexpr FieldSort sort = Sort::sort;
  if constexpr (sort == FieldSort::Range) {
    return source.range();
  } else if constexpr (sort == FieldSort::Location) {
    return source.location();
  } else if constexpr (sort == FieldSort::Operation) {
    // Resolved once every other argument is there.
    return static_cast<const qorv::Operation *>(nullptr);
  } else {
    using Result = typename Source::template Value<Q>;
    std::optional<Result> result;
    constexpr unsigned ordinal = ordinalOf<I, P...>();
    auto take = [&](Field field, auto... access) {
      result.emplace(source.template get<Q>(field, access...));
    };
    if constexpr (sort == FieldSort::OptTexts) {
      if (!hasFieldOfSort<K, FieldSort::OptTexts>()) {
        // No texts of its own: the names of the tuple type the kind states.
        FieldFinder<K, FieldSort::TupleNames, void, decltype(take)> finder(0, take);
        fields(static_cast<const K *>(nullptr), finder);
        assert(finder.found && "element names with no type field to hold them");
        return std::move(*result);
      }
    }
    FieldFinder<K, sort, typename Sort::NodeClass, decltype(take)> finder(ordinal, take);
    fields(static_cast<const K *>(nullptr), finder);
    assert(finder.found && "a create parameter no field of the kind fills");
    return std::move(*result);
  }
}

/// The first OpNameDecl among the arguments, or null.
template <typename... A>
const OpNameDecl *firstOpNameDecl(const A &...args) {
  const OpNameDecl *found = nullptr;
  auto look = [&](const auto &arg) {
    using T = std::decay_t<decltype(arg)>;
    if constexpr (std::is_pointer_v<T>)
      if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, OpNameDecl>)
        if (!found) found = arg;
  };
  (look(args), ...);
  return found;
}

/// Calls `create` with arguments from `source`; see the file comment.
template <typename K, typename R, typename Source, typename... P, size_t... I>
VORN_ALWAYS_INLINE R *callWithFields(R *(*create)(Context &, P...), Context &context,
                                     Source &source, std::index_sequence<I...>) {
  // Braces: the source is asked in the order of the parameters.
  std::tuple<decltype(fieldArgument<K, I, Source, P...>(source))...> args{
      fieldArgument<K, I, Source, P...>(source)...};
  auto resolve = [&](auto &arg) {
    if constexpr (std::is_same_v<std::decay_t<decltype(arg)>, const qorv::Operation *>)
      arg = source.operation(
          std::apply([](const auto &...all) { return firstOpNameDecl(all...); }, args));
  };
  (resolve(std::get<I>(args)), ...);
  return create(context, unwrapArg<P>(std::get<I>(args))...);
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
/// with a create from its name and one from its range uses the first when `source` gives a name.
/// Returns null when the source's value for a required name is null.
template <typename K, typename Source>
VORN_ALWAYS_INLINE K *createFromFields(Context &context, Source &source) {
  if constexpr (detail::HasOneCreate<K>::value) {
    return detail::callCreate<K>(&K::create, context, source);
  } else if constexpr (detail::HasCreateImpl<K>::value) {
    return detail::callCreate<K>(&K::createImpl, context, source);
  } else {
    using ByName = K *(*)(Context &, const Name &);
    using ByRange = K *(*)(Context &, SMRange);
    const Name *name = source.template get<const Name *>(detail::Field::Name, &K::getName);
    if (name) return static_cast<ByName>(&K::create)(context, *name);
    return static_cast<ByRange>(&K::create)(context, source.range());
  }
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_CREATEFROMFIELDS_H
