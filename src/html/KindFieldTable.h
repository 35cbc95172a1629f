// What the page needs to read a node entry of the JSON form: for each kind, its fields in order,
// each with the role of its value (a child, a list of children, a type index, a text, a flag...).
// Taken from the JSON form's own description of the kinds' fields, so that the page's edges and
// labels follow the kinds as they are and no list of kinds is kept in the page's script.
#ifndef TESK_AST_HTML_KINDFIELDTABLE_H
#define TESK_AST_HTML_KINDFIELDTABLE_H

namespace vorn {
class raw_ostream;

namespace tesk {
namespace ast {
class Node;

namespace html {

// Writes a JSON object mapping each kind met under `root` to its list of [field, role] pairs,
// in the order the JSON form writes the fields. The roles: "name", "text", "texts", "type",
// "flag", "number", "child", "list" and "constraints".
void writeKindFieldTable(raw_ostream &os, const Node *root);

}  // namespace html
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_HTML_KINDFIELDTABLE_H
