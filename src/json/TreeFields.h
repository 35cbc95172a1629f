// The fields of each node kind in the JSON form, read from the kinds' field description: the
// writer's numbering pass and output pass, and the categories the reader checks.
#ifndef TESK_AST_JSON_TREEFIELDS_H
#define TESK_AST_JSON_TREEFIELDS_H

#include <cstdint>
#include <optional>
#include <type_traits>

#include "ast/NodeFields.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

using detail::Field;

using detail::fieldName;

// What a child position accepts.
enum class Category : uint8_t {
  Stmt,
  Expr,
  Decl,
  ConstraintDecl,
  VariableDecl,
  CompoundStmt,
  OpNameDecl,
  NamedAttributeDecl
};

// The phrases carry their own article so that they can be dropped into a sentence as they stand.
inline const char *categoryName(Category category) {
  switch (category) {
    case Category::Stmt:
      return "a statement";
    case Category::Expr:
      return "an expression";
    case Category::Decl:
      return "a declaration";
    case Category::ConstraintDecl:
      return "a constraint declaration";
    case Category::VariableDecl:
      return "a VariableDecl";
    case Category::CompoundStmt:
      return "a CompoundStmt";
    case Category::OpNameDecl:
      return "an OpNameDecl";
    case Category::NamedAttributeDecl:
      return "a NamedAttributeDecl";
  }
  // Reached only for a value that is none of the enumerators. The switch has no default, so a
  // compiler that checks enum switches can point out a category added without a phrase.
  return "";
}

// The tests go by class through isa rather than by comparing kinds. There is no null test here:
// whether a child may be absent is a separate matter, held in ChildSpec::nullable.
inline bool isInCategory(const Node *node, Category category) {
  switch (category) {
    case Category::Stmt:
      return isa<Stmt>(node);
    case Category::Expr:
      return isa<Expr>(node);
    case Category::Decl:
      return isa<Decl>(node);
    case Category::ConstraintDecl:
      return isa<ConstraintDecl>(node);
    case Category::VariableDecl:
      return isa<VariableDecl>(node);
    case Category::CompoundStmt:
      return isa<CompoundStmt>(node);
    case Category::OpNameDecl:
      return isa<OpNameDecl>(node);
    case Category::NamedAttributeDecl:
      return isa<NamedAttributeDecl>(node);
  }
  return false;
}

inline const char *kindName(detail::NodeKind kind) { return getKindName(kind); }

// The category a child of class T must hold.
template <typename T>
constexpr Category categoryOf() {
  using U = std::remove_const_t<T>;
  // The match is on the exact class, not on its bases, so a child declared with a more derived
  // class never falls silently into a wider category. ConstraintRef, which is what constraint
  // lists hold, counts as ConstraintDecl.
  if constexpr (std::is_same_v<U, Stmt>)
    return Category::Stmt;
  else if constexpr (std::is_same_v<U, Expr>)
    return Category::Expr;
  else if constexpr (std::is_same_v<U, Decl>)
    return Category::Decl;
  else if constexpr (std::is_same_v<U, ConstraintDecl> || std::is_same_v<U, ConstraintRef>)
    return Category::ConstraintDecl;
  else if constexpr (std::is_same_v<U, VariableDecl>)
    return Category::VariableDecl;
  else if constexpr (std::is_same_v<U, CompoundStmt>)
    return Category::CompoundStmt;
  else if constexpr (std::is_same_v<U, OpNameDecl>)
    return Category::OpNameDecl;
  else {
    // The condition depends on U, so it is checked only when this branch is instantiated: a new
    // child class stops the build here until it is given a category.
    static_assert(std::is_same_v<U, NamedAttributeDecl>, "a child class with no category");
    return Category::NamedAttributeDecl;
  }
}

// Calls the visitor once per field of `node` after its id, kind and range, in the order they
// are written, from the kinds' field description. A visitor has these members (each may ignore
// what it does not need):
//   name(const Name *), docComment(std::optional<StringRef>), type(Field, Type),
//   text(Field, StringRef), optionalText(Field, std::optional<StringRef>), flag(Field, bool),
//   benefit(std::optional<uint16_t>), child(Field, const Node *), list(Field, ArrayRef<T *>),
//   constraints(ArrayRef<ConstraintRef>), nativeInputTypes(const UserConstraintDecl *).
// A source range other than the node's own is not part of the form.
template <typename N, typename Visitor>
class FieldVisitor {
 public:
  using NodeType = N;

  // The visitor is held by reference and must outlive the adapter; results gathered in it stay
  // with the caller.
  FieldVisitor(const N *node, Visitor &visitor) : node(node), v(visitor) {}

  // C is deduced apart from N because a getter inherited from a base has that base's member
  // pointer type, even when it is named through N.
  template <typename C>
  void name(Field, const Name *(C::*get)() const) {
    v.name((node->*get)());
  }
  template <typename C>
  void text(Field field, StringRef (C::*get)() const) {
    v.text(field, (node->*get)());
  }
  // Doc comments share the getter type of the other optional texts, so they are told apart by
  // field at run time.
  template <typename C>
  void optText(Field field, std::optional<StringRef> (C::*get)() const) {
    if (field == Field::DocComment)
      v.docComment((node->*get)());
    else
      v.optionalText(field, (node->*get)());
  }
  // Both getters are ignored and the visitor gets the whole node. This compiles only where N
  // converts to what the visitor takes, which is enough because a member template is instantiated
  // only for the kinds that call it.
  template <typename C>
  void optTexts(Field, unsigned (C::*)() const, std::optional<StringRef> (C::*)(unsigned) const) {
    v.nativeInputTypes(node);
  }
  template <typename C>
  void flag(Field field, bool (C::*get)() const) {
    v.flag(field, (node->*get)());
  }
  template <typename C>
  void benefit(Field, std::optional<uint16_t> (C::*get)() const) {
    v.benefit((node->*get)());
  }
  template <typename C>
  void type(Field field, Type (C::*get)() const) {
    v.type(field, (node->*get)());
  }
  // Does nothing, which is what keeps these ranges out of the output.
  template <typename C>
  void loc(Field, SMRange (C::*)() const) {}
  template <typename C, typename T>
  void child(Field field, T *(C::*get)() const) {
    v.child(field, (node->*get)());
  }
  // Forwarded just like a required child: the visitor sees a null pointer for an absent one and
  // isn't told that the field is optional.
  template <typename C, typename T>
  void optChild(Field field, T *(C::*get)() const) {
    v.child(field, (node->*get)());
  }
  template <typename C, typename T>
  void list(Field field, ArrayRef<T *> (C::*get)() const) {
    v.list(field, (node->*get)());
  }
  template <typename C>
  void uses(Field, ArrayRef<ConstraintRef> (C::*get)() const) {
    v.constraints((node->*get)());
  }

 private:
  const N *node;
  Visitor &v;
};

// What the description says of each kind's child fields, for the reader's checks, and which
// field names the JSON form has at all.
class FieldTable {
 public:
  struct ChildSpec {
    // Means something only when `listed` is true; otherwise it is just the default.
    Category category = Category::Stmt;
    bool nullable = false;
    // True for each child field the kind has, a single child as well as a list; false means that
    // the kind has no such child.
    bool listed = false;
  };

  // Built on the first call, which the language makes safe between threads, and constant from then
  // on.
  static const FieldTable &get() {
    static const FieldTable table;
    return table;
  }

  // The fields some kind writes, with the entry's own keys.
  uint64_t getJSONFields() const { return jsonFields; }
  // `kind` must not be Unknown, which has no row in the table.
  const ChildSpec &getChild(detail::NodeKind kind, Field field) const {
    return children[unsigned(kind)][unsigned(field)];
  }

 private:
  // Works from the getters' types alone: no getter is called, so no node is needed. The non-child
  // fields only set their bit.
  template <typename N>
  struct Recorder : detail::FieldVisitorBase<Recorder<N>> {
    using NodeType = N;
    FieldTable &table;
    ChildSpec *specs;

    Recorder(FieldTable &table, ChildSpec *specs) : table(table), specs(specs) {}

    template <typename... Args>
    void name(Field field, Args...) {
      mark(field);
    }
    template <typename... Args>
    void text(Field field, Args...) {
      mark(field);
    }
    template <typename... Args>
    void optText(Field field, Args...) {
      mark(field);
    }
    template <typename... Args>
    void optTexts(Field field, Args...) {
      mark(field);
    }
    template <typename... Args>
    void flag(Field field, Args...) {
      mark(field);
    }
    template <typename... Args>
    void benefit(Field field, Args...) {
      mark(field);
    }
    template <typename... Args>
    void type(Field field, Args...) {
      mark(field);
    }
    // T comes from the getter's return type: one returning `const Expr *` gives `const Expr`,
    // which categoryOf strips to Expr.
    template <typename C, typename T>
    void child(Field field, T *(C::*)() const) {
      record(field, categoryOf<T>(), false);
    }
    template <typename C, typename T>
    void optChild(Field field, T *(C::*)() const) {
      record(field, categoryOf<T>(), true);
    }
    // Takes any element type, unlike the adapter's list: for ArrayRef<Stmt *>, T is `Stmt *` and
    // the pointer is removed before the category is chosen.
    template <typename C, typename T>
    void list(Field field, ArrayRef<T> (C::*)() const) {
      record(field, categoryOf<std::remove_pointer_t<T>>(), false);
    }
    template <typename C>
    void uses(Field field, ArrayRef<ConstraintRef> (C::*)() const) {
      record(field, Category::ConstraintDecl, false);
    }

    // One bit per field, so a field's number must be below 64; number 5 sets 0x20. Kinds that
    // share a field set the same bit again, harmlessly.
    void mark(Field field) { table.jsonFields |= uint64_t(1) << unsigned(field); }
    void record(Field field, Category category, bool nullable) {
      mark(field);
      // `specs` is the row of one kind, so the same field can have another category in another
      // kind.
      specs[unsigned(field)] = {category, nullable, true};
    }
  };

  FieldTable() {
    // These three belong to every entry and are not left to the kinds' descriptions, so they are
    // set by hand.
    for (Field field : {Field::Id, Field::Kind, Field::Range})
      jsonFields |= uint64_t(1) << unsigned(field);
    // Relies on Unknown coming after all the real kinds.
    for (unsigned k = 0; k != unsigned(detail::NodeKind::Unknown); ++k) {
      detail::withKindClass(detail::NodeKind(k), [&](auto *tag) {
        using Class = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        // The table is passed as *this because get() is still initialising its static at this
        // point and must not be entered again.
        Recorder<Class> recorder(*this, children[k]);
        detail::fields(tag, recorder);
      });
    }
  }

  uint64_t jsonFields = 0;
  // Entries that no kind records keep ChildSpec's defaults, and so read as not listed.
  ChildSpec children[unsigned(detail::NodeKind::Unknown)][unsigned(Field::NumFields)];
};

// `kind` must be the node's real kind, since the casts below trust it without a check. For Unknown
// the visitor is not called at all.
template <typename Visitor>
void visitFields(const Node *node, detail::NodeKind kind, Visitor &visitor) {
  switch (kind) {
// Expanded once for each entry of the included list, giving each kind a case in which the node has
// its concrete class and the field description is picked by that type.
#define NODE(Class, Base)                                                            \
  case detail::NodeKind::Class: {                                                    \
    FieldVisitor<Class, Visitor> adapter(static_cast<const Class *>(node), visitor); \
    detail::fields(static_cast<const Class *>(node), adapter);                       \
    break;                                                                           \
  }
#include "ast/NodeKinds.def"
    case detail::NodeKind::Unknown:
      break;
  }
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_TREEFIELDS_H
