/*
 * Holds the parts of Picker that do not depend on a parameter type: the words for roles no field
 * fills, and the checks that tie texts and tuple types to the kind's first list of children.
 */
#include "NodeCreate.h"

namespace tesk_python {

const char *Picker::roleName(Role role) {
  switch (role) {
    case Role::Name:
      return "name";
    case Role::Text:
      return "text";
    case Role::OptText:
      return "optional text";
    case Role::OptTexts:
      return "list of texts";
    case Role::Flag:
      return "flag";
    case Role::Benefit:
      return "benefit";
    case Role::Type:
      return "type";
    case Role::Child:
    case Role::OptChild:
      return "child";
    case Role::List:
      return "list of children";
    case Role::Uses:
      return "list of constraint uses";
  }
  return "field";
}

// Finds the list by its role in params and returns the value at the same index; a list of
// constraint uses does not count.
const Value *Picker::firstList() const {
  for (size_t i = 0; i != params.size(); ++i)
    if (params[i].role == Role::List) return &(*values)[i];
  return nullptr;
}

// Without a list the count is 0, so only an empty tuple type fits.
void Picker::checkNamesFitElements(const TupleType &tuple) {
  const Value *list = firstList();
  size_t elements = list ? list->nodes.size() : 0;
  if (tuple.size() != elements)
    throw py::value_error("a tuple type of " + std::to_string(tuple.size()) + " elements for " +
                          std::to_string(elements) + " elements");
}

// Omitted texts pass, but an empty sequence counts as given: [] for two elements raises.
void Picker::checkOneTextPerElement(int index) {
  const Value *list = firstList();
  size_t elements = list ? list->nodes.size() : 0;
  size_t texts = value(index).texts.size();
  if (!value(index).given || texts == elements) return;
  // The list points into values, so its distance from the start is the field's index.
  std::string of = list ? detail::fieldName(params[size_t(list - values->data())].field) : "none";
  throw py::value_error(std::string(detail::fieldName(params[size_t(index)].field)) + ": " +
                        std::to_string(texts) + " texts for " + std::to_string(elements) + " " +
                        of);
}

void Picker::throwNotRange(int index) {
  throw py::type_error(std::string(detail::fieldName(params[size_t(index)].field)) +
                       " must be a RangeType or None");
}

}  // namespace tesk_python
