// The kind table lives in the public headers, so that NodeVisitor can dispatch inline; this
// header remains for the sources that include it under its old name.
#ifndef TESK_AST_NODEKINDTABLE_H
#define TESK_AST_NODEKINDTABLE_H

#include "ast/NodeKind.h"

#endif  // TESK_AST_NODEKINDTABLE_H
