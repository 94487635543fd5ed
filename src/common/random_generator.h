// The random generator of a run: the additive feedback generator of the GNU
// C library's random() with its default state size (the sequence that
// srand(seed) and rand() give there), held in an object so that every run
// draws from its own.
#pragma once

#include <cstdint>

class RandomGenerator {
 public:
  explicit RandomGenerator(unsigned seed = 1) { seed_with(seed); }

  // Starts the sequence of `seed` (0 gives the sequence of 1).
  void seed_with(unsigned seed);

  // The next number, from 0 to 2^31 - 1.
  int next() {
    uint32_t& x = state_[front_];
    x += state_[front_ + kLag < kDegree ? front_ + kLag : front_ + kLag - kDegree];
    front_ = front_ + 1 < kDegree ? front_ + 1 : 0;
    return static_cast<int>(x >> 1);
  }

 private:
  // r[k] = r[k - 31] + r[k - 3]: in a ring of 31 words, r[k - 3] sits 28
  // places after r[k - 31], which r[k] replaces.
  static constexpr int kDegree = 31;
  static constexpr int kLag = kDegree - 3;
  uint32_t state_[kDegree];
  int front_ = 0;
};
