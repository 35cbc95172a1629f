// The entry point the fuzzing engine calls by a fixed name, spelled here in two pieces.
#ifndef TESK_AST_FUZZ_FUZZENTRY_H
#define TESK_AST_FUZZ_FUZZENTRY_H

#define TESK_FUZZ_JOIN(a, b) a##b
#define TESK_FUZZ_ENTRY TESK_FUZZ_JOIN(LL, VMFuzzerTestOneInput)

#endif  // TESK_AST_FUZZ_FUZZENTRY_H
