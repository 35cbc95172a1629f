// The node classes: the categories, one class per kind of the kinds table with its fields as
// attributes, `_fields` and `create`, and the objects that stand for nodes.
#include "NodeClasses.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NodeCreate.h"

namespace tesk_python {

namespace {

using MakeObject = py::object (*)(const ContextRef &, const Node *);

// The class's registration, looked up once: finding it by the C++ type hashes the type's name,
// which would otherwise be most of the cost of a walk's new objects.
template <typename K>
const py::detail::type_info *typeInfo() {
  // The first call fixes the result for good, so it must come after K's class is registered, as in
  // defineKind; an earlier call would cache a null pointer.
  static const py::detail::type_info *info = py::detail::get_type_info(typeid(NodeObject<K>));
  return info;
}

// What pybind11 does when it takes a new object over, with the registration found once instead of
// by the C++ type's name on every object.
template <typename K>
void initInstance(py::detail::instance *instance, const void *) {
  py::detail::value_and_holder held = instance->get_value_and_holder(typeInfo<K>());
  // Registration ties the C++ address to the Python object; the flag keeps the same instance from
  // being entered twice.
  if (!held.instance_registered()) {
    py::detail::register_instance(instance, held.value_ptr(), held.type);
    held.set_instance_registered();
  }
  using Holder = std::unique_ptr<NodeObject<K>>;
  // Placement new builds the holder in the storage the instance reserves for it. From here the
  // unique_ptr owns the NodeObject and deletes it with the Python object. The function's second
  // argument, an existing holder, is ignored because this one is made from the raw pointer.
  new (std::addressof(held.holder<Holder>())) Holder(held.value_ptr<NodeObject<K>>());
  held.set_holder_constructed();
}

// Makes a new Python object for the node on each call; wrapNode is what keeps one object per node.
// The null arguments are the copy and move constructors, which take_ownership does not need.
template <typename K>
py::object makeObject(const ContextRef &state, const Node *node) {
  auto *object = new NodeObject<K>(state, node);
  py::handle made =
      py::detail::type_caster_generic::cast(object, py::return_value_policy::take_ownership,
                                            py::handle(), typeInfo<K>(), nullptr, nullptr);
  // Without a Python object nothing has taken the allocation over, so it is deleted here.
  if (!made) {
    delete object;
    throw py::error_already_set();
  }
  // The cast returns a new reference, so it is stolen; borrowing would add a second one and leak
  // the object.
  return py::reinterpret_steal<py::object>(made);
}

// The object maker of each kind, by NodeKind.
const MakeObject kMakers[] = {
#define NODE(Class, Base) &makeObject<Class>,
#include "ast/NodeKinds.def"
};

// The bare class name, for error messages: "int" for 3.
std::string typeName(py::handle object) { return py::str(object.get_type().attr("__name__")); }

// A str or bytes is iterable too, but "abc" for a list of texts would silently become "a", "b",
// "c", so both are refused. Other iterables pass, even a generator, which can be walked only once.
bool isSequence(py::handle object) {
  return !py::isinstance<py::str>(object) && !py::isinstance<py::bytes>(object) &&
         py::isinstance<py::iterable>(object);
}

/// A kind's create, with its arguments in Python's order: the required ones, then the others
/// in field order, the documentation comment last.
struct KindCreate {
  const char *kind;
  std::vector<Param> params;
  // Maps an argument's position after the context to its index in params. For fields a (required),
  // doc comment, b (optional), c (required), it holds 0, 3, 2, 1.
  std::vector<size_t> order;
  // The argument list with its defaults, used in the docstring and in error messages.
  std::string signature;
};

// Never returns, and callers rely on that: childArgument dereferences its pointer straight after
// the check.
[[noreturn]] void argumentError(const KindCreate &kindCreate, const Param &param,
                                const std::string &what, py::handle arg) {
  throw py::type_error(std::string(kindCreate.kind) + ".create: " + detail::fieldName(param.field) +
                       " must be " + what + ", not " + typeName(arg));
}

// Copies the text into the Value, which owns it: the StringRefs that Picker hands to the create
// point into that copy, so the values must outlive the call.
std::string textArgument(const KindCreate &kindCreate, const Param &param, py::handle arg) {
  if (!py::isinstance<py::str>(arg)) argumentError(kindCreate, param, "a str", arg);
  return arg.cast<std::string>();
}

// Checks in turn that the argument is a node object, that its node has the class the field holds,
// and that it belongs to the same context. A node of another context would leave the new tree
// pointing at memory that context frees when it is closed.
const Node *childArgument(const KindCreate &kindCreate, const Param &param, py::handle arg,
                          const ContextRef &state) {
  const NodeObject<Node> *object = asNodeObject(arg);
  if (!object)
    argumentError(kindCreate, param, std::string("a node of class ") + param.className, arg);
  const Node *node = object->get();
  if (!param.holds(node))
    argumentError(kindCreate, param, std::string("a ") + param.className, arg);
  if (object->state != state)
    throw py::value_error(std::string(kindCreate.kind) + ".create: " +
                          detail::fieldName(param.field) + " is a node of another context");
  return node;
}

// Fills the member of value that belongs to the param's role and leaves the rest at their
// defaults. None leaves given false, so an explicit None counts as an omitted argument wherever
// the role accepts it.
void convert(const KindCreate &kindCreate, const Param &param, py::handle arg, Value &value,
             const ContextRef &state) {
  value.given = !arg.is_none();
  switch (param.role) {
    case Role::Name:
    case Role::Text:
      if (arg.is_none()) {
        // A text can never be None. A name can be when the create takes it as a pointer or has a
        // range form for nameless nodes; only a name taken by value is required.
        if (param.required || param.role == Role::Text)
          argumentError(kindCreate, param, "a str", arg);
        return;
      }
      value.text = textArgument(kindCreate, param, arg);
      return;
    case Role::OptText:
      if (!arg.is_none()) value.optText = textArgument(kindCreate, param, arg);
      return;
    case Role::OptTexts:
      if (arg.is_none()) return;
      if (!isSequence(arg)) argumentError(kindCreate, param, "a sequence of str", arg);
      for (py::handle item : arg) value.texts.push_back(textArgument(kindCreate, param, item));
      return;
    case Role::Flag:
      // None and integers are refused, so an omitted flag needs False as its default, not None.
      if (!py::isinstance<py::bool_>(arg)) argumentError(kindCreate, param, "a bool", arg);
      value.flag = arg.cast<bool>();
      return;
    case Role::Benefit: {
      if (arg.is_none()) return;
      // Python's bool is a subclass of int, so without the second test True would pass as a
      // benefit of 1.
      if (!py::isinstance<py::int_>(arg) || py::isinstance<py::bool_>(arg))
        argumentError(kindCreate, param, "an int or None", arg);
      int overflow = 0;
      // A number beyond long long sets overflow instead of raising, so it gets the same range
      // error as 65536 or -1. The check comes before the cast, which would turn 65536 into 0.
      long long number = PyLong_AsLongLongAndOverflow(arg.ptr(), &overflow);
      if (overflow || number < 0 || number > 65535)
        throw py::value_error(std::string(kindCreate.kind) + ".create: " +
                              detail::fieldName(param.field) + " must lie in 0 to 65535");
      value.benefit = uint16_t(number);
      return;
    }
    case Role::Type:
      // The label for error messages is a temporary that lives until the end of this full
      // expression, long enough for the call.
      value.type = typeArgument(
          arg, state,
          (std::string(kindCreate.kind) + ".create: " + detail::fieldName(param.field)).c_str());
      return;
    case Role::Child:
    case Role::OptChild:
      if (arg.is_none()) {
        if (param.role == Role::Child)
          argumentError(kindCreate, param, std::string("a ") + param.className, arg);
        return;
      }
      value.node = childArgument(kindCreate, param, arg, state);
      return;
    case Role::List:
    case Role::Uses:
      // None is no sequence and raises here; an omitted list arrives as the empty tuple from
      // defaultOf.
      if (!isSequence(arg))
        argumentError(kindCreate, param, std::string("a sequence of ") + param.className, arg);
      for (py::handle item : arg)
        value.nodes.push_back(childArgument(kindCreate, param, item, state));
      value.given = true;
      return;
  }
}

// Each default must be one that convert accepts for the role: None would be refused for a flag or
// a list. Their repr also appears in the signature, as "=False", "=()" or "=None".
py::object defaultOf(const Param &param) {
  switch (param.role) {
    case Role::Flag:
      return py::bool_(false);
    case Role::List:
    case Role::Uses:
      return py::tuple();
    default:
      return py::none();
  }
}

// Builds the argument description once per kind, when the class is defined. The field visitor
// works on member function types alone, so a null K pointer is enough to list the fields.
template <typename K>
KindCreate makeKindCreate() {
  KindCreate kindCreate;
  kindCreate.kind = classNameOf<K>();
  ParamLister<K> lister;
  detail::fields(static_cast<const K *>(nullptr), lister);
  kindCreate.params = std::move(lister.params);
  // A dry run only selects fields and never reads values or context, hence the null pointers. It
  // writes taken and required into kindCreate.params through a reference, so it must come before
  // the ordering and the signature below, which read required.
  Picker dryRun(kindCreate.params, nullptr, nullptr, /*dry=*/true);
  invokeCreate<K>(dryRun, false);
  // Raised while the module is being imported, so a create that the fields cannot fill shows up at
  // once and not at its first call.
  if (!dryRun.getUnfilled().empty())
    throw std::runtime_error(std::string(kindCreate.kind) + "'s create takes a " +
                             dryRun.getUnfilled().front() + " that no field of it gives");
  // One pass per group keeps the field order within each group: required first, then optional,
  // then the doc comment.
  for (int pass = 0; pass != 3; ++pass)
    for (size_t i = 0; i != kindCreate.params.size(); ++i) {
      const Param &param = kindCreate.params[i];
      int group = param.field == Field::DocComment ? 2 : param.required ? 0 : 1;
      if (group == pass) kindCreate.order.push_back(i);
    }
  kindCreate.signature = "(context";
  for (size_t i : kindCreate.order) {
    const Param &param = kindCreate.params[i];
    kindCreate.signature += std::string(", ") + detail::fieldName(param.field);
    if (!param.required) kindCreate.signature += "=" + std::string(py::repr(defaultOf(param)));
  }
  kindCreate.signature += ")";
  return kindCreate;
}

// Gathers the Python arguments by field index, fills in defaults, converts them all, and only then
// calls the kind's create through a Picker. An error in an argument's type or count is thus raised
// before a node is made; the doc comment and the derived types are dealt with afterwards.
template <typename K>
py::object create(const KindCreate &kindCreate, py::args args, py::kwargs kwargs) {
  // The context is accepted by position only, since the keywords are matched against field names.
  if (args.size() == 0 || !py::isinstance<ContextObject>(args[0]))
    throw py::type_error(std::string(kindCreate.kind) + ".create" + kindCreate.signature +
                         ": the first argument must be a Context");
  ContextRef state = args[0].cast<ContextObject &>().state;
  Context &context = state->get();
  size_t numParams = kindCreate.params.size();
  // The check above ensures at least one argument, so the subtraction cannot wrap around.
  if (args.size() - 1 > numParams)
    throw py::type_error(std::string(kindCreate.kind) + ".create" + kindCreate.signature +
                         " takes " + std::to_string(numParams) + " arguments after the context, " +
                         std::to_string(args.size() - 1) + " given");
  std::vector<py::object> given(numParams);
  // With the order 0, 3, 2, 1, the second argument after the context lands in given[3].
  for (size_t i = 1; i != args.size(); ++i)
    given[kindCreate.order[i - 1]] = py::reinterpret_borrow<py::object>(args[i]);
  for (auto item : kwargs) {
    std::string key = py::str(item.first);
    size_t found = numParams;
    for (size_t i = 0; i != numParams; ++i)
      if (key == detail::fieldName(kindCreate.params[i].field)) found = i;
    if (found == numParams)
      throw py::type_error(std::string(kindCreate.kind) + ".create" + kindCreate.signature +
                           ": no argument named '" + key + "'");
    // Catches a field passed both by position and by keyword; Python itself refuses a repeated
    // keyword.
    if (given[found])
      throw py::type_error(std::string(kindCreate.kind) + ".create: " + key + " given twice");
    given[found] = py::reinterpret_borrow<py::object>(item.second);
  }

  std::vector<Value> values(numParams);
  for (size_t i = 0; i != numParams; ++i) {
    const Param &param = kindCreate.params[i];
    // A null entry means the argument was omitted. An explicit None is not null and is left to
    // convert.
    if (!given[i]) {
      if (param.required)
        throw py::type_error(std::string(kindCreate.kind) + ".create" + kindCreate.signature +
                             ": missing argument " + detail::fieldName(param.field));
      given[i] = defaultOf(param);
    }
    convert(kindCreate, param, given[i], values[i], state);
  }

  // A name passed as None does not count as given, so a kind with two creates is then made through
  // its range form.
  bool nameGiven = false;
  const std::string *docComment = nullptr;
  for (size_t i = 0; i != numParams; ++i) {
    if (kindCreate.params[i].role == Role::Name && values[i].given) nameGiven = true;
    if (kindCreate.params[i].field == Field::DocComment && values[i].optText)
      docComment = &*values[i].optText;
  }
  // A copy, because Picker takes the params by mutable reference while the kind's description is
  // shared by all calls.
  std::vector<Param> params = kindCreate.params;
  Picker picker(params, &values, &context, /*dry=*/false);
  Node *node = invokeCreate<K>(picker, nameGiven);
  // Picker skips the doc comment field, so it is set here. The downcast relies on kinds with that
  // field being Decls.
  if (docComment) static_cast<Decl *>(node)->setDocComment(context, *docComment);

  // Derived types can be compared only once the node exists. On a mismatch the error is raised
  // before a Python object is made for it. Fields the create took are not compared.
  DerivedTypeCheck<K> check(static_cast<const K *>(node), kindCreate.params, values);
  detail::fields(static_cast<const K *>(nullptr), check);
  if (check.mismatch)
    throw py::value_error(std::string(kindCreate.kind) + ".create: the " + check.mismatch +
                          " given differs from the one the kind derives from its fields");
  return wrapNode(state, node);
}

// The fields of the JSON form, as Python's ast lists them: a source range besides the node's own
// is no field of it.
py::tuple fieldTuple(const std::vector<Param> &params) {
  // Names in field order, which can differ from the order of create's positional arguments, where
  // required ones come first.
  py::tuple names(params.size());
  for (size_t i = 0; i != params.size(); ++i)
    names[i] = py::str(detail::fieldName(params[i].field));
  return names;
}

template <typename K>
void defineKind(py::module_ &module) {
  using Base = typename BaseOf<K>::type;
  // The base class must already be registered, or pybind11 refuses this one; defineNodes keeps
  // that order.
  py::class_<NodeObject<K>, NodeObject<Base>> cls(module, classNameOf<K>());
  // Replaces the hook pybind11 has just installed, so it must follow the class definition and
  // precede the first object of the kind. The const_cast is needed because typeInfo returns a
  // pointer to const.
  const_cast<py::detail::type_info *>(typeInfo<K>())->init_instance = &initInstance<K>;
  AttributeDefiner<K> definer(cls);
  detail::fields(static_cast<const K *>(nullptr), definer);
  // Shared with the lambda below, which keeps the description alive for as long as the Python
  // function exists.
  auto kindCreate = std::make_shared<KindCreate>(makeKindCreate<K>());
  cls.attr("_fields") = fieldTuple(kindCreate->params);
  py::options options;
  // The generated signature would show only *args and **kwargs; the docstring starts with the real
  // one. The setting ends with this scope.
  options.disable_function_signatures();
  std::string doc = "create" + kindCreate->signature + "\n\nMakes a " + classNameOf<K>() +
                    " in the context; the arguments are its fields.";
  cls.def_static(
      "create",
      [kindCreate](py::args args, py::kwargs kwargs) {
        return create<K>(*kindCreate, args, kwargs);
      },
      doc.c_str());
}

template <typename T>
void defineCategory(py::module_ &module) {
  // A category gets no create and no maker: it serves isinstance checks and as a base of the
  // kinds' classes.
  py::class_<NodeObject<T>, NodeObject<typename BaseOf<T>::type>> cls(module, classNameOf<T>());
  cls.attr("_fields") = py::tuple();
}

}  // namespace

// Looks the node up in the context's state first, so a node whose object is still remembered gives
// the same Python object and `is` works on nodes. A null node becomes None.
py::object wrapNode(const ContextRef &state, const Node *node) {
  if (!node) return py::none();
  if (PyObject *known = state->findObject(node)) return py::reinterpret_borrow<py::object>(known);
  NodeKind kind = getNodeKind(node);
  // Must precede the lookup below, which uses the kind as an unchecked index into kMakers.
  if (kind == NodeKind::Unknown) throw py::type_error("a node of a kind the module does not know");
  py::object object = kMakers[unsigned(kind)](state, node);
  state->rememberObject(node, object.ptr());
  return object;
}

// Returns null for an object that is no node, leaving the error to the caller. The pointer leads
// into the Python object and is valid only while that object lives.
const NodeObject<Node> *asNodeObject(py::handle object) {
  if (!py::isinstance<NodeObject<Node>>(object)) return nullptr;
  return &object.cast<const NodeObject<Node> &>();
}

// The state is handed out only when the caller passes a place for it, before get() is called on
// the node object.
const Node *nodeArgument(py::handle object, const char *what, ContextRef *state) {
  const NodeObject<Node> *node = asNodeObject(object);
  if (!node) throw py::type_error(std::string(what) + " must be a node, not " + typeName(object));
  if (state) *state = node->state;
  return node->get();
}

void defineNodes(py::module_ &module) {
  // Bases come before the classes derived from them: Node, then the categories with Decl ahead of
  // ConstraintDecl, then the kinds.
  py::class_<NodeObject<Node>> node(module, "Node", "A node of a tree; its context lives as long.");
  node.attr("_fields") = py::tuple();
  node.def_property_readonly(
          "kind", [](const NodeObject<Node> &self) { return py::str(getKindName(self.get())); })
      .def("__repr__", [](const NodeObject<Node> &self) {
        // snprintf cuts a longer text to fit and still terminates it, so the buffer cannot
        // overflow.
        char text[96];
        std::snprintf(text, sizeof text, "<tesk_ast.%s at %p>", getKindName(self.get()), self.key);
        return py::str(text);
      });
  defineCategory<Stmt>(module);
  defineCategory<Expr>(module);
  defineCategory<Decl>(module);
  defineCategory<ConstraintDecl>(module);
#define NODE(Class, Base) defineKind<Class>(module);
#include "ast/NodeKinds.def"
}

}  // namespace tesk_python
