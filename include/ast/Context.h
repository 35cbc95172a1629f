// The per-compilation owner of diagnostics, the node arena and the uniqued types.
#ifndef TESK_AST_CONTEXT_H
#define TESK_AST_CONTEXT_H

#include "ast/Diagnostic.h"
#include "support/Allocator.h"
#include "support/Compiler.h"
#include "support/StorageUniquer.h"

namespace qorv {
class Context;
}  // namespace qorv

namespace vorn {
namespace tesk {
namespace ast {

/// The node arena's parameters: 4096-byte slabs and threshold, sizes doubling every 128 slabs.
using NodeArena = BumpPtrAllocatorImpl<MallocAllocator, 4096, 4096, 128>;

/// Everything created through a context lives until the context is destroyed, so nodes, names,
/// strings and types point at one another with plain pointers. Never copied or moved: in-flight
/// diagnostics hold the address of its engine. Used by one thread at a time.
///
/// What a create stores it does not copy, so what may come from another context:
/// - nodes (children, declarations referred to) and `Name`s: never; they must be this context's
///   own, made through it (debug builds check it in the creates);
/// - types: one made in another context may be stored (in a node, or as an element of a type made
///   here) only while that context outlives this one, since nothing here keeps it alive;
/// - texts (names' spellings, values, comments): anything, they are copied into this context.
/// `cloneTree` is how a tree moves into another context: it copies every node, name and text and
/// makes every type again there, so the copy depends on nothing of the source's context.
/// Comparing across contexts needs no copy: `isStructurallyEqual`, `describeFirstDifference` and
/// `structuralHash` take trees of any two contexts, types mixed from several included.
class VORN_EXPORT Context {
 public:
  /// An empty context that stores `qorvContext` and passes it on; it registers the
  /// eight type storage kinds with its uniquer.
  explicit Context(qorv::Context &qorvContext);
  ~Context();
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  /// The engine through which diagnostics reach the client's handler.
  DiagnosticEngine &getDiagnosticEngine() { return diagnosticEngine; }
  /// The operation-definition context given at construction.
  qorv::Context &getQORVContext() { return qorvContext; }
  /// The arena of every node, name and copied string; part of the interface so that
  /// front ends may keep their own data beside the tree.
  NodeArena &getArena() { return arena; }
  /// The uniquer that owns every type storage; part of the interface so that the
  /// type kinds' get functions can reach it.
  StorageUniquer &getTypeUniquer() { return typeUniquer; }

 private:
  DiagnosticEngine diagnosticEngine;
  qorv::Context &qorvContext;
  NodeArena arena;
  StorageUniquer typeUniquer;
};

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_CONTEXT_H
