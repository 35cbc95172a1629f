/*
 * Predicts what the library should answer from facts noted while the tree is built. Nodes are
 * recorded bottom-up, so each one's dump size and height come from its children's stored totals
 * without another descent. The walk is replayed later from the recorded child lists, and types and
 * scopes have their own tables, independent of the nodes.
 */
#include "TreeModel.h"

#include <cstring>
#include <unordered_set>

#include "FuzzCheck.h"

namespace tree_fuzz {

void TreeModel::record(const Node *node, Kind kind, std::vector<Item> items, uint64_t detailBytes) {
  ModelNode model;
  model.kind = kind;
  uint64_t lines = 1;
  uint64_t bytes = 96 + std::strlen(kKindNames[size_t(kind)]) + detailBytes;
  uint32_t height = 0;
  auto addChild = [&](const Node *child, uint64_t depth) {
    const ModelNode &childModel = models.at(child);
    lines = satAdd(lines, childModel.lines);
    // Each line of the child's subtree gains two prefix bytes per level. A child of 3 lines and
    // 100 bytes in a labelled list, at depth 2, adds 100 + 2 * 2 * 3 = 112.
    bytes = satAdd(bytes, satAdd(childModel.bytes, satMul(2 * depth, childModel.lines)));
    if (childModel.height > height) height = childModel.height;
    model.walkChildren.push_back(child);
  };
  for (const Item &item : items) {
    switch (item.form) {
      case Form::Required:
      case Form::Optional:
        if (item.nodes[0]) {
          addChild(item.nodes[0], 1);
        } else if (item.form == Form::Required) {
          lines = satAdd(lines, 1);
          // Covers the marker line: two prefix bytes, nine of text and the newline make 12.
          bytes = satAdd(bytes, 16);
        }
        break;
      case Form::Run:
        for (const Node *element : item.nodes) addChild(element, 1);
        break;
      case Form::List:
        if (item.nodes.empty()) break;
        lines = satAdd(lines, 1);
        bytes = satAdd(bytes, 8 + std::strlen(item.label));
        for (const Node *element : item.nodes) addChild(element, 2);
        break;
    }
  }
  model.items = std::move(items);
  model.lines = lines;
  model.bytes = bytes;
  model.height = height + 1;
  // Recording the same node twice fails.
  CHECK(models.emplace(node, std::move(model)).second);
  order.push_back(node);
}

std::vector<const Node *> TreeModel::expectedWalk(const Node *root) const {
  std::vector<const Node *> result;
  std::unordered_set<const Node *> seen;
  struct Frame {
    const ModelNode *model;
    size_t next;
  };
  std::vector<Frame> stack;
  // Skipping seen nodes on entry keeps shared ones single: if the root has children A, B, A and A
  // has child B, the result is root, A, B.
  auto enter = [&](const Node *node) {
    if (!seen.insert(node).second) return;
    result.push_back(node);
    stack.push_back({&models.at(node), 0});
  };
  enter(root);
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next == top.model->walkChildren.size()) {
      stack.pop_back();
      continue;
    }
    // The index advances before enter, whose push_back may reallocate the stack and leave top
    // dangling.
    const Node *child = top.model->walkChildren[top.next++];
    enter(child);
  }
  return result;
}

bool TreeModel::fitsDump(const Node *node) const {
  const ModelNode &model = models.at(node);
  // Saturated totals lie far above these limits, so they are refused too.
  return model.lines <= kMaxDumpLines && model.bytes <= kMaxDumpBytes &&
         model.height <= kMaxDumpHeight;
}

void TreeModel::noteType(const std::string &key, Type type, TypeInfo info) {
  CHECK(type);
  auto inserted = typeByKey.emplace(key, type);
  if (!inserted.second) {
    CHECK(inserted.first->second == type);
    return;
  }
  // Catches a handle already noted under a different key. For a repeated key the first info stays.
  CHECK(keyByType.emplace(type.getAsOpaquePointer(), key).second);
  typeInfo.emplace(type.getAsOpaquePointer(), info);
  types.push_back(type);
}

uint64_t TreeModel::textBound(Type type) const {
  if (!type) return 10;
  auto it = typeInfo.find(type.getAsOpaquePointer());
  CHECK(it != typeInfo.end());
  return it->second.textBound;
}

Decl *TreeModel::expectedLookup(size_t index, const std::string &key) const {
  Decl *expected = nullptr;
  // The nearest scope wins, and a negative parent ends the chain.
  for (int scope = int(index); scope >= 0 && !expected; scope = scopes[scope].parent) {
    auto it = scopes[scope].decls.find(key);
    if (it != scopes[scope].decls.end()) expected = it->second;
  }
  return expected;
}

}  // namespace tree_fuzz
