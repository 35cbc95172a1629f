// A small deterministic generator: fixtures and graphs must be the same in every run.
#ifndef TESK_AST_BENCH_RANDOM_H
#define TESK_AST_BENCH_RANDOM_H

#include <cstdint>
#include <utility>
#include <vector>

namespace tesk_bench {

class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state(seed) {}
  unsigned below(unsigned bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return unsigned((state >> 33) % bound);
  }

 private:
  uint64_t state;
};

// Fisher-Yates with the generator above.
template <typename T>
void shuffle(std::vector<T> &elements, uint64_t seed) {
  Lcg random(seed);
  for (size_t i = elements.size(); i > 1; --i)
    std::swap(elements[i - 1], elements[random.below(unsigned(i))]);
}

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_RANDOM_H
