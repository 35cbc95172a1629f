// The dump text produced with std::ostream, as a user without the library's printer would: the
// same lines, prefixes and fields as Node::print, checked equal to it before it is timed.
#ifndef TESK_AST_BENCH_OSTREAMPRINTER_H
#define TESK_AST_BENCH_OSTREAMPRINTER_H

#include <ostream>

#include "ast/Nodes.h"

namespace tesk_bench {

void printWithOstream(const vorn::tesk::ast::Node *root, std::ostream &os);

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_OSTREAMPRINTER_H
