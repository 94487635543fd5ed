// Seeding of the run's random generator.
#include "random_generator.h"

void RandomGenerator::seed_with(unsigned seed) {
  // The first words by the minimal standard generator, 16807 * x mod
  // 2^31 - 1 (Schrage's method keeps it in 32 bits).
  int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
  state_[0] = static_cast<uint32_t>(word);
  for (int i = 1; i < kDegree; ++i) {
    const int32_t hi = word / 127773, lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    state_[i] = static_cast<uint32_t>(word);
  }
  // r[31..33] repeat r[0..2], which the ring still holds; the sum starts
  // with r[34], and the 310 numbers up to r[343] are thrown away.
  front_ = 34 % kDegree;
  for (int i = 0; i < 310; ++i) next();
}
