#include "ast/Version.h"

namespace vorn {
namespace tesk {
namespace ast {

// Compiled in, so it reports the library's version even to a client built against other headers.
const char *getVersion() { return TESK_AST_VERSION_STRING; }

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
