// The type storage classes: what each kind keeps after its typeID, its key and its equality.
#ifndef TESK_AST_TYPEDETAIL_H
#define TESK_AST_TYPEDETAIL_H

#include <cstdint>
#include <cstring>
#include <utility>

#include "TypeKeyHash.h"
#include "ast/Types.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// Equal bytes of two texts whose lengths the caller found equal, compared in overlapping words
// inline rather than by a call: a hit compares every byte of its key, and keys are short. Reads
// only within [0, length).
inline bool equalBytes(const char *lhs, const char *rhs, size_t length) {
  auto word = [](const char *at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
  };
  auto half = [](const char *at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
  };
  if (length >= 8) {
    for (size_t i = 0; i + 8 < length; i += 8)
      if (word(lhs + i) != word(rhs + i)) return false;
    return word(lhs + length - 8) == word(rhs + length - 8);
  }
  if (length >= 4)
    return ((half(lhs) ^ half(rhs)) | (half(lhs + length - 4) ^ half(rhs + length - 4))) == 0;
  if (length == 0) return true;
  return lhs[0] == rhs[0] && lhs[length / 2] == rhs[length / 2] &&
         lhs[length - 1] == rhs[length - 1];
}

// Lengths first, so texts of unequal lengths never touch their bytes.
inline bool equalText(StringRef lhs, StringRef rhs) {
  return lhs.size() == rhs.size() && equalBytes(lhs.data(), rhs.data(), lhs.size());
}

// A storage whose typeID is its own class's identity.
template <typename Derived>
struct TypeStorageOf : public TypeStorage {
  TypeStorageOf() : TypeStorage(TypeID::get<Derived>()) {}
};

// The singletons keep nothing but their kind. Layout: typeID.
#define SINGLETON_TYPE(Name, DumpText) \
  struct Name##TypeStorage : TypeStorageOf<Name##TypeStorage> {};
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"

// Layout: typeID, name (copy with a NUL behind it; empty as null), operation.
struct OperationTypeStorage : TypeStorageOf<OperationTypeStorage> {
  using KeyTy = std::pair<StringRef, const qorv::Operation *>;

  OperationTypeStorage(StringRef name, const qorv::Operation *operation)
      : name(name), operation(operation) {}

  static unsigned hashKey(const KeyTy &key) {
    return combineHashes(DenseMapInfo<StringRef>::getHashValue(key.first), hashPointer(key.second));
  }
  bool operator==(const KeyTy &key) const {
    return operation == key.second && equalText(name, key.first);
  }
  static OperationTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                         const KeyTy &key) {
    StringRef name = allocator.copyInto(key.first);
    return new (allocator.allocate<OperationTypeStorage>()) OperationTypeStorage(name, key.second);
  }

  StringRef name;
  const qorv::Operation *operation;
};
static_assert(sizeof(OperationTypeStorage) == 32, "typeID, name, operation");

// Layout: typeID, elementType.
struct RangeTypeStorage : TypeStorageOf<RangeTypeStorage> {
  using KeyTy = Type;

  explicit RangeTypeStorage(Type elementType) : elementType(elementType) {}

  static unsigned hashKey(const KeyTy &key) {
    return static_cast<unsigned>(
        splitMix64(reinterpret_cast<uintptr_t>(key.getAsOpaquePointer()) ^ kRangeHashSeed));
  }
  bool operator==(const KeyTy &key) const { return elementType == key; }
  static RangeTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                     const KeyTy &key) {
    return new (allocator.allocate<RangeTypeStorage>()) RangeTypeStorage(key);
  }

  Type elementType;
};
static_assert(sizeof(RangeTypeStorage) == 16, "typeID, elementType");

// Layout: typeID, elementTypes (copied array), elementNames (copied array of copied names).
struct TupleTypeStorage : TypeStorageOf<TupleTypeStorage> {
  using KeyTy = std::pair<ArrayRef<Type>, ArrayRef<StringRef>>;

  TupleTypeStorage(ArrayRef<Type> elementTypes, ArrayRef<StringRef> elementNames)
      : elementTypes(elementTypes), elementNames(elementNames) {}

  static unsigned hashKey(const KeyTy &key) {
    return combineHashes(static_cast<unsigned>(hashRange(key.first.begin(), key.first.end())),
                         static_cast<unsigned>(hashRange(key.second.begin(), key.second.end())));
  }
  // Counts first, so unequal lengths never touch the elements.
  bool operator==(const KeyTy &key) const {
    if (elementTypes.size() != key.first.size() || elementNames.size() != key.second.size())
      return false;
    for (size_t i = 0, e = elementTypes.size(); i != e; ++i)
      if (elementTypes[i] != key.first[i]) return false;
    for (size_t i = 0, e = elementNames.size(); i != e; ++i)
      if (!equalText(elementNames[i], key.second[i])) return false;
    return true;
  }
  static TupleTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                     const KeyTy &key) {
    SmallVector<StringRef, 3> names;
    names.reserve(key.second.size());
    for (StringRef name : key.second) names.push_back(allocator.copyInto(name));
    auto *storage = allocator.allocate<TupleTypeStorage>();
    ArrayRef<Type> types = allocator.copyInto(key.first);
    ArrayRef<StringRef> copiedNames = allocator.copyInto(ArrayRef<StringRef>(names));
    return new (storage) TupleTypeStorage(types, copiedNames);
  }

  ArrayRef<Type> elementTypes;
  ArrayRef<StringRef> elementNames;
};
static_assert(sizeof(TupleTypeStorage) == 40, "typeID, elementTypes, elementNames");

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TYPEDETAIL_H
