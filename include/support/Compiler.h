// Attributes and export control shared by the support layer and the AST library.
#ifndef VORN_SUPPORT_COMPILER_H
#define VORN_SUPPORT_COMPILER_H

// The library is built with hidden visibility; everything a client may call or share is marked.
#define VORN_EXPORT __attribute__((visibility("default")))
#define VORN_NOINLINE __attribute__((noinline))
#define VORN_ALWAYS_INLINE inline __attribute__((always_inline))
// Out of line and laid out apart from the hot code: for slow paths that finish a whole operation.
#define VORN_COLD __attribute__((noinline, cold))
#define VORN_LIKELY(x) __builtin_expect(static_cast<bool>(x), true)
#define VORN_UNLIKELY(x) __builtin_expect(static_cast<bool>(x), false)

#endif  // VORN_SUPPORT_COMPILER_H
