/*
 * Checks that the linked library reports the same version as the header macros, and that the
 * macros agree with each other.
 */
#include <gtest/gtest.h>

#include <string>

#include "ast/Version.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

TEST(VersionTest, LinkedLibraryAgreesWithTheHeaderMacros) {
  std::string fromParts = std::to_string(TESK_AST_VERSION_MAJOR) + "." +
                          std::to_string(TESK_AST_VERSION_MINOR) + "." +
                          std::to_string(TESK_AST_VERSION_PATCH);
  EXPECT_EQ(fromParts, TESK_AST_VERSION_STRING);
  // Building a std::string from a null pointer below would be undefined.
  ASSERT_NE(getVersion(), nullptr);
  EXPECT_EQ(std::string(getVersion()), TESK_AST_VERSION_STRING);
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
