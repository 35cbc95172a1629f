// Two libraries in one process: this executable and the plugin each compile their own copies of
// the inline kind tests and identity lookups, and must agree on every node and type the other
// made, on every identity, and on the one address each cached identity lives at.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "EveryKind.h"
#include "Plugin.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace twolib {
namespace {

const char *const kKindNames[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
};

// The address that the code of one loaded object uses for a data symbol: the slot the dynamic
// linker filled for it, or, when the object has no such slot, the process-wide definition if
// that definition lies in the object itself (code refers to its own definition directly).
// Null when the object's code can only be using a copy of its own that nobody else sees.
struct BindingQuery {
  const char *objectSuffix;  // empty for the executable
  const char *symbol;
  bool objectFound = false;
  const void *address = nullptr;
};

bool endsWith(const std::string &text, const char *suffix) {
  size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

int findBinding(dl_phdr_info *info, size_t, void *data) {
  auto &query = *static_cast<BindingQuery *>(data);
  std::string name = info->dlpi_name ? info->dlpi_name : "";
  bool isExecutable = name.empty();
  if (*query.objectSuffix ? !endsWith(name, query.objectSuffix) : !isExecutable) return 0;
  query.objectFound = true;

  ElfW(Addr) base = info->dlpi_addr;
  const ElfW(Dyn) *dynamic = nullptr;
  for (int i = 0; i != info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn) *>(base + info->dlpi_phdr[i].p_vaddr);
  if (!dynamic) return 1;
  // The loader may already have turned these into absolute addresses.
  auto absolute = [base](ElfW(Addr) value) { return value < base ? value + base : value; };
  const ElfW(Sym) *symbols = nullptr;
  const char *strings = nullptr;
  const ElfW(Rela) *relocations = nullptr;
  size_t relocationBytes = 0;
  for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_SYMTAB)
      symbols = reinterpret_cast<const ElfW(Sym) *>(absolute(entry->d_un.d_ptr));
    else if (entry->d_tag == DT_STRTAB)
      strings = reinterpret_cast<const char *>(absolute(entry->d_un.d_ptr));
    else if (entry->d_tag == DT_RELA)
      relocations = reinterpret_cast<const ElfW(Rela) *>(absolute(entry->d_un.d_ptr));
    else if (entry->d_tag == DT_RELASZ)
      relocationBytes = entry->d_un.d_val;
  }
  if (symbols && strings && relocations) {
    for (size_t i = 0; i != relocationBytes / sizeof(ElfW(Rela)); ++i) {
      const ElfW(Rela) &relocation = relocations[i];
      unsigned type = ELF64_R_TYPE(relocation.r_info);
      if (type != R_X86_64_GLOB_DAT && type != R_X86_64_64) continue;
      const ElfW(Sym) &symbol = symbols[ELF64_R_SYM(relocation.r_info)];
      if (std::strcmp(strings + symbol.st_name, query.symbol) != 0) continue;
      query.address = *reinterpret_cast<void *const *>(base + relocation.r_offset);
      return 1;
    }
  }
  const void *definition = dlsym(RTLD_DEFAULT, query.symbol);
  auto address = reinterpret_cast<ElfW(Addr)>(definition);
  for (int i = 0; definition && i != info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD && address >= base + segment.p_vaddr &&
        address < base + segment.p_vaddr + segment.p_memsz)
      query.address = definition;
  }
  return 1;
}

const void *addressUsedBy(const char *objectSuffix, const std::string &symbol) {
  BindingQuery query{objectSuffix, symbol.c_str()};
  dl_iterate_phdr(findBinding, &query);
  EXPECT_TRUE(query.objectFound) << "no loaded object ends in '" << objectSuffix << "'";
  return query.address;
}

class CrossLibraryTest : public ::testing::Test {
 protected:
  qorv::Context qorvContext;
  Context context{qorvContext};
};

TEST_F(CrossLibraryTest, NodesMadeOnEitherSideAnswerTheSameKindTestsOnBoth) {
  std::vector<unsigned> expectedCategories = tableCategories();
  struct Side {
    const char *maker;
    std::vector<const Node *> nodes;
  } sides[] = {{"plugin", makeNodesInPlugin(context)},
               {"test", makeOneOfEachKind(context)},
               // Again, now that each side's inline creates know the kinds' identities.
               {"plugin, again", makeNodesInPlugin(context)},
               {"test, again", makeOneOfEachKind(context)}};
  for (const Side &side : sides) {
    ASSERT_EQ(side.nodes.size(), kNumKinds) << side.maker;
    for (size_t kind = 0; kind != kNumKinds; ++kind) {
      const Node *node = side.nodes[kind];
      SCOPED_TRACE(std::string(kKindNames[kind]) + " made in the " + side.maker);
      EXPECT_EQ(classify(node), int(kind)) << "as the test sees it";
      EXPECT_EQ(classifyInPlugin(node), int(kind)) << "as the plugin sees it";
      EXPECT_EQ(categories(node), expectedCategories[kind]);
      EXPECT_EQ(categoriesInPlugin(node), expectedCategories[kind]);
    }
  }
}

TEST_F(CrossLibraryTest, TypesMadeOnEitherSideAreTheSameUniquedTypesOfTheSameKinds) {
  std::vector<Type> fromPlugin = makeTypesInPlugin(context);
  std::vector<Type> fromTest = makeOneOfEachType(context);
  std::vector<int> expected = expectedTypeKinds();
  ASSERT_EQ(fromPlugin.size(), expected.size());
  ASSERT_EQ(fromTest.size(), expected.size());
  for (size_t i = 0; i != expected.size(); ++i) {
    SCOPED_TRACE("type " + std::to_string(i));
    EXPECT_EQ(fromPlugin[i], fromTest[i]) << "one context, one storage per key";
    for (Type type : {fromPlugin[i], fromTest[i]}) {
      EXPECT_EQ(classifyType(type), expected[i]);
      EXPECT_EQ(classifyTypeInPlugin(type), expected[i]);
    }
  }
}

TEST(CrossLibraryIdentityTest, EveryIdentityIsTheSameOnBothSides) {
  std::vector<TypeID> kinds = kindIdentities();
  EXPECT_EQ(kindIdentitiesInPlugin(), kinds);
  for (size_t i = 0; i != kinds.size(); ++i)
    for (size_t j = 0; j != i; ++j) EXPECT_NE(kinds[i], kinds[j]) << kKindNames[i];

  std::vector<TypeID> storages = storageIdentities();
  std::vector<const void *> addresses = storageIdentityAddresses();
  EXPECT_EQ(storageIdentitiesInPlugin(), storages);
  EXPECT_EQ(storageIdentityAddressesInPlugin(), addresses);
  for (size_t i = 0; i != kNumTypeKinds; ++i)
    EXPECT_EQ(storages[i].getAsOpaquePointer(), addresses[i]) << "storage kind " << i;
}

// Each kind's cached identity and its guard are one object for the whole process: the executable,
// the plugin and the library all use the same address.
TEST(CrossLibraryIdentityTest, EachCachedIdentityLivesAtOneAddressForAllThreeObjects) {
  // Resolved on both sides first, so every cache has been written through the address checked.
  EXPECT_EQ(kindIdentitiesInPlugin(), kindIdentities());
  for (const char *kind : kKindNames) {
    std::string mangled = std::string("TypeIDResolverINS_4tesk3ast") +
                          std::to_string(std::strlen(kind)) + kind + "EvE13resolveTypeIDEvE2id";
    for (const std::string &symbol :
         {"_ZZN4vorn6detail14" + mangled, "_ZGVZN4vorn6detail14" + mangled}) {
      SCOPED_TRACE(symbol);
      const void *inLibrary = addressUsedBy("libtesk-ast.so." TESK_AST_SOVERSION, symbol);
      const void *inPlugin = addressUsedBy("libtesk-ast-plugin.so", symbol);
      const void *inTest = addressUsedBy("", symbol);
      ASSERT_NE(inLibrary, nullptr) << "the library's code does not use a shared copy";
      EXPECT_EQ(inPlugin, inLibrary);
      EXPECT_EQ(inTest, inLibrary);
    }
  }
}

}  // namespace
}  // namespace twolib
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
