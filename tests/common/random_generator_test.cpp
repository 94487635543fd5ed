// The run's generator repeats the C library's rand() sequence draw for draw.
#include <gtest/gtest.h>

#include <cstdlib>

#include "random_generator.h"

// Seeds the generator and std::rand alike and compares long runs of draws, then checks that
// reseeding restarts the sequence.
TEST(RandomGenerator, RepeatsTheCLibrarySequence) {
  for (unsigned seed : {0u, 1u, 2u, 7u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
    std::srand(seed);
    RandomGenerator g(seed);
    const int draws = seed == 1u || seed == 7u ? 1000000 : 100000;
    for (int i = 0; i < draws; ++i) ASSERT_EQ(g.next(), std::rand()) << "seed " << seed << ", draw " << i;
  }
}

TEST(RandomGenerator, ReseedingStartsOver) {
  RandomGenerator g(9);
  const int first = g.next();
  // Moves the state away from the start, so a seed_with without effect would be noticed.
  for (int i = 0; i < 1000; ++i) g.next();
  g.seed_with(9);
  EXPECT_EQ(g.next(), first);
}
