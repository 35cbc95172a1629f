// `Kind.create(context, ...)` for every kind, from the kinds' field description: the arguments
// are the fields, named as in the JSON form and checked by role and category before anything
// reaches the C++ create, whose preconditions are debug assertions only.
//
// The kind's create is called through its parameter types: each parameter takes the next field,
// in the description's order, that holds what the parameter holds (an `Expr *` takes the next
// child or optional child of class Expr, an `ArrayRef<VariableDecl *>` the next list of
// VariableDecls, a `Type` the next type, ...). Fields the create takes no parameter for are
// derived by it; when given, they must equal what the create derived. A kind whose create takes
// a parameter no field fills fails the module's import, naming the kind.
#ifndef TESK_AST_PYTHON_NODECREATE_H
#define TESK_AST_PYTHON_NODECREATE_H

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "FieldValues.h"
#include "TypeObjects.h"

namespace tesk_python {

/// What a field holds, as the description's roles give it.
enum class Role : uint8_t {
  Name,
  Text,
  OptText,
  OptTexts,
  Flag,
  Benefit,
  Type,
  Child,
  OptChild,
  List,
  Uses
};

template <typename T>
const void *classTag() {
  static const char tag = 0;
  return &tag;
}

/// One argument of a create: a field with its role and, for children, the class it must hold.
struct Param {
  Field field;
  Role role;
  const void *classTag = nullptr;
  bool (*holds)(const Node *) = nullptr;
  const char *className = nullptr;
  /// Whether the kind's create takes the field (else the create derives it).
  bool taken = false;
  /// Whether the argument must be given.
  bool required = false;
};

/// An argument converted from Python, checked against its role.
struct Value {
  bool given = false;
  std::string text;
  std::optional<std::string> optText;
  std::vector<std::string> texts;
  bool flag = false;
  std::optional<uint16_t> benefit;
  Type type;
  const Node *node = nullptr;
  std::vector<const Node *> nodes;
};

template <typename T>
bool holdsClass(const Node *node) {
  if constexpr (std::is_same_v<T, Node>)
    return true;
  else
    return vorn::isa<T>(node);
}

/// The arguments of kind K's create, in field order.
template <typename K>
class ParamLister : public detail::FieldVisitorBase<ParamLister<K>> {
 public:
  using NodeType = K;
  std::vector<Param> params;

  template <typename... A>
  void name(Field f, A...) {
    add(f, Role::Name);
  }
  template <typename... A>
  void text(Field f, A...) {
    add(f, Role::Text);
  }
  template <typename... A>
  void optText(Field f, A...) {
    add(f, Role::OptText);
  }
  template <typename... A>
  void optTexts(Field f, A...) {
    add(f, Role::OptTexts);
  }
  template <typename... A>
  void flag(Field f, A...) {
    add(f, Role::Flag);
  }
  template <typename... A>
  void benefit(Field f, A...) {
    add(f, Role::Benefit);
  }
  template <typename... A>
  void type(Field f, A...) {
    add(f, Role::Type);
  }
  template <typename C, typename T>
  void child(Field f, T *(C::*)() const) {
    addChild<T>(f, Role::Child);
  }
  template <typename C, typename T>
  void optChild(Field f, T *(C::*)() const) {
    addChild<T>(f, Role::OptChild);
  }
  template <typename C, typename T>
  void list(Field f, ArrayRef<T *> (C::*)() const) {
    addChild<T>(f, Role::List);
  }
  template <typename C>
  void uses(Field f, ArrayRef<ConstraintRef> (C::*)() const) {
    addChild<const ConstraintDecl>(f, Role::Uses);
  }

 private:
  void add(Field field, Role role) { params.push_back(Param{field, role}); }
  template <typename T>
  void addChild(Field field, Role role) {
    using U = std::remove_const_t<T>;
    params.push_back(Param{field, role, classTag<U>(), &holdsClass<U>, classNameOf<U>()});
  }
};

/// Hands the converted arguments to the create's parameters, in the description's order.
class Picker {
 public:
  Picker(std::vector<Param> &params, std::vector<Value> *values, Context *context, bool dry)
      : params(params), values(values), context(context), dry(dry) {}

  bool isDry() const { return dry; }
  Context &getContext() { return *context; }
  /// The parameter types no field could fill, from a dry run.
  const std::vector<std::string> &getUnfilled() const { return unfilled; }

  template <typename P>
  int select() {
    using Q = std::remove_cv_t<std::remove_reference_t<P>>;
    if constexpr (std::is_same_v<Q, SMRange> || std::is_same_v<Q, vorn::SMLoc> ||
                  std::is_same_v<Q, const qorv::Operation *>) {
      return kNoField;
    } else if constexpr (std::is_same_v<Q, Name> || std::is_same_v<Q, const Name *>) {
      return take(Role::Name, nullptr, std::is_same_v<Q, Name>);
    } else if constexpr (std::is_same_v<Q, std::optional<StringRef>>) {
      return take(Role::OptText, nullptr);
    } else if constexpr (std::is_same_v<Q, StringRef>) {
      return take(Role::Text, nullptr);
    } else if constexpr (std::is_same_v<Q, bool>) {
      return take(Role::Flag, nullptr);
    } else if constexpr (std::is_same_v<Q, std::optional<uint16_t>>) {
      return take(Role::Benefit, nullptr);
    } else if constexpr (std::is_same_v<Q, Type> || std::is_same_v<Q, RangeType>) {
      return take(Role::Type, nullptr, true);
    } else if constexpr (std::is_same_v<Q, ArrayRef<StringRef>>) {
      // One text per element of the kind's first list: native types of inputs; without such a
      // field, the names of the tuple type the kind states.
      int found = take(Role::OptTexts, nullptr, false, /*optional=*/true);
      return found == kUnfilled ? kTupleNames : found;
    } else if constexpr (std::is_same_v<Q, ArrayRef<ConstraintRef>>) {
      return take(Role::Uses, classTag<ConstraintDecl>());
    } else if constexpr (std::is_pointer_v<Q>) {
      using T = std::remove_const_t<std::remove_pointer_t<Q>>;
      static_assert(std::is_base_of_v<Node, T>, "a create parameter the bindings cannot fill");
      return take(Role::Child, classTag<T>());
    } else {
      using E = typename Q::value_type;
      using T = std::remove_const_t<std::remove_pointer_t<E>>;
      static_assert(std::is_base_of_v<Node, T>, "a create parameter the bindings cannot fill");
      return take(Role::List, classTag<T>());
    }
  }

  /// The argument of parameter type P.
  template <typename P>
  P get();

  static constexpr int kNoField = -1;
  static constexpr int kUnfilled = -2;
  static constexpr int kTupleNames = -3;

 private:
  // The next field not taken yet with the role (a child role takes an optional child too) and,
  // for children, the class. In a dry run it records what the create takes.
  int take(Role role, const void *tag, bool required = false, bool optional = false) {
    for (size_t i = 0; i != params.size(); ++i) {
      Param &param = params[i];
      if (used & (uint64_t(1) << i)) continue;
      bool roleMatches =
          param.role == role || (role == Role::Child && param.role == Role::OptChild);
      if (!roleMatches || param.field == Field::DocComment) continue;
      if (tag && param.classTag != tag) continue;
      used |= uint64_t(1) << i;
      if (dry) {
        param.taken = true;
        param.required = param.role == Role::Child || param.role == Role::Text ||
                         (required && param.role != Role::OptChild);
      }
      return int(i);
    }
    if (dry && !optional) unfilled.push_back(roleName(role));
    return kUnfilled;
  }
  static const char *roleName(Role role);

  Value &value(int index) { return (*values)[size_t(index)]; }
  void checkNamesFitElements(const TupleType &tuple);
  void checkOneTextPerElement(int index);
  [[noreturn]] void throwNotRange(int index);
  template <typename T>
  ArrayRef<T *> keep(const std::vector<const Node *> &nodes) {
    auto copy = std::make_shared<std::vector<T *>>();
    copy->reserve(nodes.size());
    for (const Node *node : nodes) copy->push_back(const_cast<T *>(static_cast<const T *>(node)));
    kept.push_back(copy);
    return *copy;
  }
  const Value *firstList() const;

  std::vector<Param> &params;
  std::vector<Value> *values;
  Context *context;
  bool dry;
  uint64_t used = 0;
  std::vector<std::string> unfilled;
  std::vector<std::shared_ptr<void>> kept;
  std::shared_ptr<std::vector<StringRef>> names;
};

template <typename P>
P Picker::get() {
  using Q = std::remove_cv_t<std::remove_reference_t<P>>;
  int index = select<P>();
  if constexpr (std::is_same_v<Q, SMRange>) {
    return SMRange();
  } else if constexpr (std::is_same_v<Q, vorn::SMLoc>) {
    return vorn::SMLoc();
  } else if constexpr (std::is_same_v<Q, const qorv::Operation *>) {
    return nullptr;
  } else if constexpr (std::is_same_v<Q, Name>) {
    return Name::create(*context, value(index).text, SMRange());
  } else if constexpr (std::is_same_v<Q, const Name *>) {
    if (!value(index).given) return nullptr;
    return &Name::create(*context, value(index).text, SMRange());
  } else if constexpr (std::is_same_v<Q, std::optional<StringRef>>) {
    const std::optional<std::string> &text = value(index).optText;
    if (!text) return std::nullopt;
    return StringRef(*text);
  } else if constexpr (std::is_same_v<Q, StringRef>) {
    return StringRef(value(index).text);
  } else if constexpr (std::is_same_v<Q, bool>) {
    return value(index).flag;
  } else if constexpr (std::is_same_v<Q, std::optional<uint16_t>>) {
    return value(index).benefit;
  } else if constexpr (std::is_same_v<Q, Type>) {
    return value(index).type;
  } else if constexpr (std::is_same_v<Q, RangeType>) {
    Type type = value(index).type;
    if (type && !RangeType::classof(type)) throwNotRange(index);
    return RangeType(type.getImpl());
  } else if constexpr (std::is_same_v<Q, ArrayRef<StringRef>>) {
    names = std::make_shared<std::vector<StringRef>>();
    if (index == kTupleNames) {
      for (const Value &candidate : *values)
        if (candidate.type && TupleType::classof(candidate.type)) {
          TupleType tuple(candidate.type.getImpl());
          checkNamesFitElements(tuple);
          for (StringRef name : tuple.getElementNames()) names->push_back(name);
          return *names;
        }
      // No tuple type given: every element unnamed.
      if (const Value *list = firstList()) names->resize(list->nodes.size());
      return *names;
    }
    checkOneTextPerElement(index);
    for (const std::string &text : value(index).texts) names->push_back(StringRef(text));
    return *names;
  } else if constexpr (std::is_same_v<Q, ArrayRef<ConstraintRef>>) {
    auto uses = std::make_shared<std::vector<ConstraintRef>>();
    for (const Node *node : value(index).nodes)
      uses->push_back(ConstraintRef(static_cast<const ConstraintDecl *>(node)));
    kept.push_back(uses);
    return *uses;
  } else if constexpr (std::is_pointer_v<Q>) {
    using T = std::remove_pointer_t<Q>;
    return static_cast<Q>(const_cast<std::remove_const_t<T> *>(
        static_cast<const std::remove_const_t<T> *>(value(index).node)));
  } else {
    using E = typename Q::value_type;
    using T = std::remove_const_t<std::remove_pointer_t<E>>;
    return keep<T>(value(index).nodes);
  }
}

template <typename K, typename = void>
struct HasCreate : std::false_type {};
template <typename K>
struct HasCreate<K, std::void_t<decltype(&K::create)>> : std::true_type {};
template <typename K, typename = void>
struct HasCreateImpl : std::false_type {};
template <typename K>
struct HasCreateImpl<K, std::void_t<decltype(&K::createImpl)>> : std::true_type {};

template <typename R, typename... P>
Node *callCreate(R *(*create)(Context &, P...), Picker &picker) {
  if (picker.isDry()) {
    (picker.select<P>(), ...);
    return nullptr;
  }
  // Braces: the arguments are taken in the order of the parameters.
  std::tuple<P...> args{picker.get<P>()...};
  return std::apply(
      [&](auto &&...arg) {
        return create(picker.getContext(), std::forward<decltype(arg)>(arg)...);
      },
      args);
}

/// Calls kind K's create: its one `create`, its `createImpl`, or the pair of creates of a kind
/// made from its name or, without one, from a range.
template <typename K>
Node *invokeCreate(Picker &picker, bool nameGiven) {
  if constexpr (HasCreate<K>::value) {
    return callCreate(&K::create, picker);
  } else if constexpr (HasCreateImpl<K>::value) {
    return callCreate(&K::createImpl, picker);
  } else {
    using ByName = K *(*)(Context &, const Name &);
    using ByRange = K *(*)(Context &, SMRange);
    if (picker.isDry()) {
      picker.select<const Name *>();  // optional: without it the range create is used
      return nullptr;
    }
    if (nameGiven) return callCreate(static_cast<ByName>(&K::create), picker);
    return callCreate(static_cast<ByRange>(&K::create), picker);
  }
}

/// Reads back the type fields the create derived and compares them with the given ones.
template <typename K>
struct DerivedTypeCheck : detail::FieldVisitorBase<DerivedTypeCheck<K>> {
  using NodeType = K;
  const K *node;
  const std::vector<Param> &params;
  const std::vector<Value> &values;
  size_t index = 0;
  const char *mismatch = nullptr;

  DerivedTypeCheck(const K *node, const std::vector<Param> &params,
                   const std::vector<Value> &values)
      : node(node), params(params), values(values) {}

  template <typename C, typename T>
  void type(Field field, T (C::*get)() const) {
    for (size_t i = 0; i != params.size(); ++i)
      if (params[i].field == field && !params[i].taken && values[i].given &&
          Type((node->*get)()) != values[i].type)
        mismatch = detail::fieldName(field);
  }
};

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_NODECREATE_H
