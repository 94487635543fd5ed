// Containers and value types whose faults would stay silent: growth rules,
// arena accounting and relocation, heap order, queue sums, sort, luby.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "core/BoundedQueue.h"
#include "core/Solver.h"
#include "core/SolverTypes.h"
#include "mtl/Heap.h"
#include "mtl/Sort.h"
#include "mtl/Vec.h"

using namespace Kestrel;

TEST(ValueTypes, LiteralsAndTruthValues) {
  EXPECT_EQ(toInt(lit_Undef), -2);
  EXPECT_EQ(toInt(lit_Error), -1);
  EXPECT_EQ(var(lit_Undef), -1);
  EXPECT_EQ(var(lit_Error), -1);
  // The integer form is twice the variable plus the sign, 2 * 5 + 1 = 11. Ordering by it puts the
  // two signs of a variable side by side, the positive one first.
  Lit p = mkLit(5, true);
  EXPECT_EQ(toInt(p), 11);
  EXPECT_EQ(~p, mkLit(5));
  EXPECT_EQ(p ^ true, mkLit(5));
  EXPECT_EQ(p ^ false, p);
  EXPECT_TRUE(mkLit(5) < mkLit(5, true));
  EXPECT_TRUE(mkLit(5, true) < mkLit(6));

  // Bytes 2 and 3 both mean undefined, so equality cannot be a plain comparison of bytes; flipping
  // the sign of an undefined value must leave it undefined.
  EXPECT_TRUE(lbool(static_cast<uint8_t>(3)) == l_Undef);
  EXPECT_TRUE((l_Undef ^ true) == l_Undef);
  EXPECT_TRUE((l_True ^ true) == l_False);
  EXPECT_FALSE(l_True == l_Undef);
  EXPECT_FALSE(l_Undef == l_False);
  EXPECT_TRUE(lbool(true) == l_True);
  EXPECT_TRUE(lbool(false) == l_False);
  EXPECT_EQ(l_True.value, 0);  // callers read model bytes directly
}

TEST(Vec, GrowthSequenceAndOperations) {
  vec<int> v;
  std::vector<int> caps;
  for (int i = 0; i < 34; i++) {
    v.push(i);
    if (caps.empty() || caps.back() != v.capacity()) caps.push_back(v.capacity());
  }
  // Each step adds half the capacity plus two, rounded down to an even number: 14 grows by 7 + 2 =
  // 9, rounded to 8, giving 22, and 22 grows by 12 to 34.
  EXPECT_EQ(caps, (std::vector<int>{2, 4, 8, 14, 22, 34}));

  v.remove(3);  // last element takes its place
  EXPECT_EQ(v[3], 33);
  EXPECT_EQ(v.size(), 33);
  // The argument is the number of elements to drop, not the size to keep: 33 - 30 leaves 0, 1, 2.
  v.shrink(30);
  EXPECT_EQ(v.size(), 3);

  vec<int> w;
  v.copyTo(w);
  EXPECT_EQ(w.size(), 3);
  EXPECT_EQ(w[2], 2);
  vec<int> z;
  w.moveTo(z);
  EXPECT_EQ(w.size(), 0);
  EXPECT_EQ(w.data, nullptr);
  EXPECT_EQ(z[1], 1);

  vec<int> g;
  g.growTo(3);
  // The pad value goes only into the new slots 3 and 4; the first three keep the zeros from the
  // earlier call.
  g.growTo(5, 7);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[4], 7);
  // A plain clear() keeps the buffer for reuse, while clear(true) gives it back, which is why the
  // capacity drops to 0 only after the second call.
  g.clear();
  EXPECT_EQ(g.size(), 0);
  EXPECT_GT(g.capacity(), 0);
  g.clear(true);
  EXPECT_EQ(g.capacity(), 0);

  vec<char> tooBig;
  tooBig.push(1);
  // The refused request must leave the vector as it was, still with the capacity of 2 from its
  // first push.
  EXPECT_THROW(tooBig.capacity(INT_MAX), OutOfMemoryException);
  EXPECT_EQ(tooBig.capacity(), 2);

  vec<vec<int>> nested;  // inner buffers released by the outer destructor (ASan checks)
  nested.growTo(4);
  for (int i = 0; i < 4; i++) nested[i].growTo(100, i);
  EXPECT_EQ(nested[3][99], 3);
}

TEST(Vec, OrderKeepingRemoveOfWatcher) {
  vec<Watcher> ws;
  for (uint32_t i = 0; i < 5; i++) ws.push(Watcher(i, mkLit(static_cast<int>(i))));
  // The later watchers move down one place and keep their order, unlike the member remove() of
  // vec, which fills the gap with the last element.
  remove(ws, Watcher(1, lit_Undef));  // the blocker is ignored by equality
  ASSERT_EQ(ws.size(), 4);
  EXPECT_EQ(ws[0].cref, 0u);
  EXPECT_EQ(ws[1].cref, 2u);
  EXPECT_EQ(ws[3].cref, 4u);
}

// A table of one-pointer watch lists against std::vector under random edits;
// the lists that never got a block share one empty header, which must stay empty.
TEST(SlimVec, TableOfListsMatchesPlainVectors) {
  std::mt19937 rng(7);
  vec<WatchList> table;
  table.growTo(40);
  std::vector<std::vector<uint32_t>> expect(40);
  for (int step = 0; step < 20000; step++) {
    int l = static_cast<int>(rng() % 30);  // the last ten lists stay untouched
    WatchList& ws = table[l];
    std::vector<uint32_t>& ex = expect[l];
    // Pushes take six of ten draws, so the lists tend to grow. A draw whose guard fails, such as a
    // pop on an empty list, changes neither side.
    unsigned op = rng() % 10;
    if (op < 6) {
      uint32_t cref = rng() % 1000;
      ws.push(Watcher(cref, mkLit(l)));
      ex.push_back(cref);
    } else if (op == 6 && !ex.empty()) {
      ws.pop();
      ex.pop_back();
    } else if (op == 7) {
      // The count may equal the size, so shrinking to nothing is covered too.
      int n = ex.empty() ? 0 : static_cast<int>(rng() % (ex.size() + 1));
      ws.shrink(n);
      ex.resize(ex.size() - n);
    } else if (op == 8 && !ex.empty()) {
      // The same cref may be in the list several times; both sides must drop the first match for
      // the orders to stay equal.
      uint32_t cref = ex[rng() % ex.size()];
      remove(ws, Watcher(cref, lit_Undef));
      ex.erase(std::find(ex.begin(), ex.end(), cref));
    } else if (op == 9 && rng() % 20 == 0) {
      ws.clear(rng() % 2 == 0);
      ex.clear();
    }
    // Comes last in the step because growth can move the table and leave the reference `ws`
    // dangling. It runs 40 times, so the table ends with 80 lists.
    if (step % 500 == 0) table.growTo(table.size() + 1);  // the table itself moves
  }
  for (int l = 0; l < 40; l++) {
    ASSERT_EQ(table[l].size(), static_cast<int>(expect[l].size())) << "list " << l;
    ASSERT_GE(table[l].capacity(), table[l].size());
    for (int k = 0; k < table[l].size(); k++) ASSERT_EQ(table[l][k].cref, expect[l][k]) << "list " << l;
  }
  // Covers the ten untouched lists and the 40 added later. A capacity above 0 here would mean that
  // a write to some other list had reached the shared header.
  for (int l = 30; l < table.size(); l++) EXPECT_EQ(table[l].capacity(), 0);
}

TEST(Arena, GrowthSequenceAndStartCapacity) {
  RegionAllocator<uint32_t> ra(0);
  std::vector<uint32_t> caps;
  for (int i = 0; i < 700; i++) {
    ra.alloc(1);
    if (caps.empty() || caps.back() != ra.cap) caps.push_back(ra.cap);
  }
  // The arena adds a half plus an eighth of its capacity plus two, rounded down to even: 40 grows
  // by 20 + 5 + 2 = 27, rounded to 26, giving 66.
  EXPECT_EQ(caps, (std::vector<uint32_t>{2, 4, 8, 14, 24, 40, 66, 108, 176, 288, 470, 764}));

  // Beyond the largest reachable capacity: out of memory, nothing allocated.
  RegionAllocator<uint32_t> huge(0);
  EXPECT_THROW(huge.capacity(4280241451u), OutOfMemoryException);
  EXPECT_EQ(huge.cap, 0u);
  EXPECT_EQ(huge.memory, nullptr);

  Solver s;
  EXPECT_EQ(s.ca.cap, 1114192u);
  EXPECT_EQ(s.ca.size(), 0u);
}

TEST(Arena, ClauseSizesFreeAndLayout) {
  ClauseAllocator ca(0);
  vec<Lit> lits;
  lits.push(mkLit(0));
  lits.push(mkLit(33, true));
  lits.push(mkLit(2));
  CRef problem = ca.alloc(lits, false);
  EXPECT_EQ(ca.size(), 5u);  // header, size, three literals
  CRef learnt = ca.alloc(lits, true);
  EXPECT_EQ(ca.size(), 11u);  // plus the activity word
  // A CRef is an offset in words, so the second clause starts right where the five words of the
  // first one end.
  EXPECT_EQ(learnt, 5u);
  CRef imported = ca.alloc(lits, true, true);
  // The imported clause takes 8 words: the 6 of a learnt clause and two more.
  EXPECT_EQ(ca.size(), 19u);
  EXPECT_TRUE(ca[imported].wasImported());

  Clause& c = ca[learnt];
  EXPECT_TRUE(c.learnt());
  EXPECT_TRUE(c.canBeDel());
  EXPECT_EQ(c.lbd(), 0u);
  EXPECT_EQ(c.activity(), 0.0f);
  c.setLBD((1 << 20) + 7);  // kept modulo 2^20
  EXPECT_EQ(c.lbd(), 7u);
  EXPECT_FALSE(ca[problem].has_extra());

  ca.free(learnt);
  EXPECT_EQ(ca.wasted(), 6u);
  ca.free(imported);  // counted as if it had one extra word
  EXPECT_EQ(ca.wasted(), 12u);

  ClauseAllocator withAbs(0);
  // Set before alloc, since the extra word has to be reserved when the clause is laid out. The
  // abstraction has one bit per variable modulo 32, so variable 33 sets bit 1.
  withAbs.extra_clause_field = true;
  CRef a = withAbs.alloc(lits, false);
  EXPECT_EQ(withAbs[a].abstraction(), (1u << 0) | (1u << (33 & 31)) | (1u << 2));
}

TEST(Arena, RelocationCopiesOnceAndRedirects) {
  ClauseAllocator from(0);
  vec<Lit> lits;
  for (int i = 0; i < 4; i++) lits.push(mkLit(i, i % 2));
  CRef dead = from.alloc(lits, false);
  CRef cr = from.alloc(lits, true);
  from[cr].setLBD(9);
  from[cr].activity() = 2.5f;
  from[cr].setCanBeDel(false);
  from.free(dead);

  ClauseAllocator to(0);
  // Two references to one clause, as when two lists point at it.
  CRef first = cr, second = cr;
  from.reloc(first, to);
  from.reloc(second, to);  // second visit follows the forward pointer
  // The dead clause held words 0 to 5 of the old arena and is never relocated, so the live one
  // moves from offset 6 to 0.
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, first);
  // Two header words, four literals and the activity. A second copy would have made this 14.
  EXPECT_EQ(to.size(), 7u);
  const Clause& c = to[first];
  EXPECT_TRUE(c.learnt());
  EXPECT_EQ(c.lbd(), 9u);
  EXPECT_EQ(c.activity(), 2.5f);
  EXPECT_FALSE(c.canBeDel());
  for (int i = 0; i < 4; i++) EXPECT_EQ(c[i], lits[i]);
}

TEST(OccListsLazyDeletion, CleanDropsOnlyDeletedWatchers) {
  ClauseAllocator ca(0);
  vec<Lit> lits;
  lits.push(mkLit(0));
  lits.push(mkLit(1));
  lits.push(mkLit(2));
  OccLists<Lit, vec<Watcher>, WatcherDeleted> occ{WatcherDeleted(ca)};
  occ.init(mkLit(1, true));
  CRef a = ca.alloc(lits), b = ca.alloc(lits), c = ca.alloc(lits);
  occ[mkLit(0)].push(Watcher(a, mkLit(1)));
  occ[mkLit(0)].push(Watcher(b, mkLit(1)));
  occ[mkLit(0)].push(Watcher(c, mkLit(1)));
  // The mark is what WatcherDeleted looks for through `ca`; the watcher itself stays in the list
  // until the list is cleaned.
  ca[b].mark(1);
  occ.smudge(mkLit(0));
  occ.smudge(mkLit(0));
  EXPECT_EQ(occ.dirties.size(), 1);
  EXPECT_EQ(occ[mkLit(0)].size(), 3);  // raw access does not clean
  occ.cleanAll();
  ASSERT_EQ(occ[mkLit(0)].size(), 2);
  EXPECT_EQ(occ[mkLit(0)][0].cref, a);
  EXPECT_EQ(occ[mkLit(0)][1].cref, c);
  EXPECT_EQ(occ.dirties.size(), 0);
}

// Despite the name it orders by greater activity, so the heap's minimum is the most active
// element. It reads `act` by reference, so a changed activity has to be reported to the heap.
struct ActLess {
  const std::vector<double>& act;
  bool operator()(int x, int y) const { return act[x] > act[y]; }
};

TEST(Heap, KeepsMostActiveOnTopUnderBumps) {
  std::vector<double> act(50);
  std::mt19937 rng(7);
  for (double& a : act) a = rng() % 1000;
  Heap<ActLess> h{ActLess{act}};
  for (int v = 0; v < 50; v++) h.insert(v);
  for (int round = 0; round < 200; round++) {
    int v = rng() % 50;
    act[v] += rng() % 500;
    // Activities only go up here, and higher means nearer the top, so decrease() is the right
    // direction to move.
    if (h.inHeap(v)) h.decrease(v);
    if (round % 3 == 0) {
      int best = h.removeMin();
      for (int u = 0; u < 50; u++)
        if (h.inHeap(u)) {
          EXPECT_GE(act[best], act[u]);
        }
      EXPECT_FALSE(h.inHeap(best));
      // Put back so that the final drain finds all 50 elements.
      h.insert(best);
    }
  }
  std::vector<int> order;
  while (!h.empty()) order.push_back(h.removeMin());
  ASSERT_EQ(order.size(), 50u);
  for (size_t i = 1; i < order.size(); i++) EXPECT_GE(act[order[i - 1]], act[order[i]]);

  Heap<ActLess> one{ActLess{act}};
  one.insert(4);
  EXPECT_EQ(one.removeMin(), 4);
  EXPECT_TRUE(one.empty());

  // Equal activities: the left child wins and the descent stops at a tie.
  std::vector<double> acts = {5, 9, 9, 1};
  Heap<ActLess> ties{ActLess{acts}};
  vec<int> vs;
  for (int v : {0, 1, 2, 3}) vs.push(v);
  // Element 0 (5) is at the root above 1 and 2 (both 9). The left child 1 moves up and 0 takes its
  // place, staying above 3 (1): the order becomes 1, 0, 2, 3.
  ties.build(vs);
  EXPECT_EQ(ties[0], 1);
  EXPECT_EQ(ties[1], 0);
  EXPECT_EQ(ties[2], 2);
  std::vector<double> flat(3, 1.0);
  Heap<ActLess> same{ActLess{flat}};
  for (int v : {0, 1, 2}) same.insert(v);
  EXPECT_EQ(same.removeMin(), 0);
  EXPECT_EQ(same[0], 2);  // the moved last element stays on top of its equals
}

TEST(BoundedQueue, SumsAveragesAndWrap) {
  bqueue<unsigned int> q;
  q.initSize(3);
  q.push(1);
  q.push(2);
  EXPECT_FALSE(q.isvalid());
  q.push(3);
  ASSERT_TRUE(q.isvalid());
  EXPECT_EQ(q.getsum(), 6u);
  EXPECT_EQ(q.getavg(), 2u);
  // The queue is full, so 4 pushes out the oldest value: 6 - 1 + 4 = 9.
  q.push(4);
  EXPECT_EQ(q.getsum(), 9u);
  EXPECT_EQ(q.getavg(), 3u);
  // These replace 2, 3 and 4; the sum is 31, and 31 / 3 gives 10.
  for (unsigned x : {10u, 10u, 11u}) q.push(x);
  EXPECT_EQ(q.getavg(), 10u);  // truncated
  // The size limit of 3 survives and the sum must restart from zero: 5 + 5 + 8 = 18 gives 6, which
  // a leftover 31 would spoil.
  q.fastclear();
  EXPECT_FALSE(q.isvalid());
  EXPECT_EQ(q.size(), 0);
  q.push(5);
  q.push(5);
  q.push(8);
  EXPECT_EQ(q.getavg(), 6u);
}

TEST(Sort, SortsAndSelectionKeepsFirstOfEquals) {
  std::mt19937 rng(3);
  for (int size : {0, 1, 2, 15, 16, 17, 100, 1000}) {
    vec<int> v;
    for (int i = 0; i < size; i++) v.push(static_cast<int>(rng() % 20));
    std::vector<int> expect(v.data, v.data + v.size());
    std::sort(expect.begin(), expect.end());
    sort(v);
    EXPECT_EQ(std::vector<int>(v.data, v.data + v.size()), expect) << "size " << size;
  }
  // Selection sort on pairs ordered by key only: among equals the first found wins each step.
  std::vector<std::pair<int, int>> items = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
  // Not stable: the first step swaps {0, 4} with {2, 0}, which sends tag 0 to the end, behind tag
  // 2 with the same key.
  selectionSort(items.data(), 5, [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return a.first < b.first;
  });
  std::vector<int> tags;
  for (auto& it : items) tags.push_back(it.second);
  EXPECT_EQ(tags, (std::vector<int>{4, 1, 3, 2, 0}));
}

TEST(Generator, LubyAndDrand) {
  std::vector<double> got;
  for (int i = 0; i < 15; i++) got.push_back(luby(2, i));
  // The index starts at 0 and the first argument is the base of the powers: a block 1, 1, 2 is
  // played twice and then followed by 4, and that whole run twice again before 8.
  EXPECT_EQ(got, (std::vector<double>{1, 1, 2, 1, 1, 2, 4, 1, 1, 2, 1, 1, 2, 4, 8}));
  double seed = 91648253;
  for (int i = 0; i < 1000; i++) {
    double d = Solver::drand(seed);
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    int r = Solver::irand(seed, 7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
  }
  double s1 = 91648253, s2 = 91648253;
  EXPECT_EQ(Solver::drand(s1), Solver::drand(s2));  // a fixed seed repeats
}
