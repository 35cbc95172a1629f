// Contexts for trees that must share nothing, as the trees of two compilations share nothing:
// comparison, hash, copy and reading across contexts, and what one context keeps from another.
#ifndef TESK_AST_TEST_TWOCONTEXTS_H
#define TESK_AST_TEST_TWOCONTEXTS_H

#include <memory>
#include <vector>

#include "ast/Context.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace testing {

// `context` and `other` over one operation-definition context, which outlives both (their types
// may refer to its operations), and as many more as a test asks `fresh()` for. Fixtures derive
// from it; a test that needs contexts of its own holds one.
class TwoContexts {
 public:
  qorv::Context qorvContext;
  Context context{qorvContext};
  Context other{qorvContext};

  // A further context, alive as long as this object.
  Context &fresh() {
    more.push_back(std::make_unique<Context>(qorvContext));
    return *more.back();
  }

 private:
  std::vector<std::unique_ptr<Context>> more;
};

}  // namespace testing
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_TWOCONTEXTS_H
