// Value types of the solver: variables, literals, three-valued truth values,
// the clause record and its arena, watchers and watch lists with lazy deletion.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "mtl/Alg.h"
#include "mtl/Alloc.h"
#include "mtl/SlimVec.h"
#include "mtl/Vec.h"

namespace Kestrel {

//--------------------------------------------------------------------------
// Variables and literals

typedef int Var;
constexpr Var var_Undef = -1;

// A literal is 2 * variable + sign; sign 1 is the negative literal.
struct Lit {
  int x;

  bool operator==(Lit p) const { return x == p.x; }
  bool operator!=(Lit p) const { return x != p.x; }
  bool operator<(Lit p) const { return x < p.x; }  // both literals of a variable sort together
};

inline Lit mkLit(Var var, bool sign = false) {
  Lit p;
  p.x = var + var + static_cast<int>(sign);
  return p;
}
inline Lit operator~(Lit p) {
  Lit q;
  q.x = p.x ^ 1;
  return q;
}
inline Lit operator^(Lit p, bool b) {
  Lit q;
  q.x = p.x ^ static_cast<unsigned int>(b);
  return q;
}
inline bool sign(Lit p) { return p.x & 1; }
inline int var(Lit p) { return p.x >> 1; }
inline int toInt(Var v) { return v; }
inline int toInt(Lit p) { return p.x; }
inline Lit toLit(int i) {
  Lit p;
  p.x = i;
  return p;
}

constexpr Lit lit_Undef = {-2};  // positive literal of variable -1
constexpr Lit lit_Error = {-1};  // negative literal of variable -1

//--------------------------------------------------------------------------
// Three-valued truth values: byte 0 true, 1 false, anything with bit 1 undefined.

class lbool {
 public:
  uint8_t value;

  // The argument type decides the meaning: as a byte, 1 is false, while the bool true is stored as
  // 0. A plain int fits both constructors equally well and does not compile, hence the casts in
  // the constants below.
  explicit constexpr lbool(uint8_t v) : value(v) {}
  constexpr lbool() : value(0) {}
  explicit constexpr lbool(bool x) : value(!x) {}

  bool operator==(lbool b) const {
    // Two undefined values are equal whatever their low bit, so 2 equals 3. If b is defined, the
    // bytes must match exactly. The bitwise operators evaluate both halves without a branch.
    return ((b.value & 2) & (value & 2)) | (!(b.value & 2) & (value == b.value));
  }
  bool operator!=(lbool b) const { return !(*this == b); }
  // Flipping bit 0 swaps true and false; an undefined 2 becomes 3, which still compares equal to
  // l_Undef.
  lbool operator^(bool b) const { return lbool(static_cast<uint8_t>(value ^ static_cast<uint8_t>(b))); }

  lbool operator&&(lbool b) const {
    uint8_t sel = (this->value << 1) | (b.value << 3);
    // The constant is a table of two-bit results, picked by this value plus four times b's:
    // undefined && false has sel 4 + 8 = 12. Even two operands of 3 give only sel 30, so the shift
    // stays within the 32 bits.
    uint8_t v = (0xF7F755F4 >> sel) & 3;
    return lbool(v);
  }
  lbool operator||(lbool b) const {
    uint8_t sel = (this->value << 1) | (b.value << 3);
    uint8_t v = (0xFCFCF400 >> sel) & 3;
    return lbool(v);
  }
};

constexpr lbool l_True = lbool(static_cast<uint8_t>(0));
constexpr lbool l_False = lbool(static_cast<uint8_t>(1));
constexpr lbool l_Undef = lbool(static_cast<uint8_t>(2));

inline int toInt(lbool l) { return l.value; }
inline lbool toLbool(int v) { return lbool(static_cast<uint8_t>(v)); }

//--------------------------------------------------------------------------
// Clauses

typedef RegionAllocator<uint32_t>::Ref CRef;
constexpr CRef CRef_Undef = RegionAllocator<uint32_t>::Ref_Undef;

// A clause in the arena: header word, size word, the literals, then the extra
// words (activity or abstraction; the origin of an imported clause).
class Clause {
  // The widths add up to 32 bits, filling one word exactly, so a new flag has to take its bits
  // from an existing field. If lbd gives them up, the mask in setLBD() must shrink with it.
  struct {
    unsigned mark : 2;
    unsigned learnt : 1;
    unsigned canbedel : 1;
    unsigned extra_size : 2;  // 0, 1, or 3 for an imported clause
    unsigned seen : 1;  // problem clause: took part in a conflict analysis; learnt clause: was vivified
    unsigned reloced : 1;
    unsigned exported : 2;
    unsigned oneWatched : 1;
    unsigned lbd : 20;
    unsigned used : 1;  // learnt clause took part in a conflict since the last reduction
  } header;
  uint32_t size_;

  friend class ClauseAllocator;

  // The literals and extra words lie directly behind the 8-byte object, in memory the arena
  // reserves beforehand. A Clause is therefore only usable in place, through a pointer or
  // reference: a copy by value would leave its literals behind.
  uint32_t* words() { return reinterpret_cast<uint32_t*>(this) + 2; }
  const uint32_t* words() const { return reinterpret_cast<const uint32_t*>(this) + 2; }

  template <class V>
  Clause(const V& ps, int extra_size, bool learnt) {
    header.mark = 0;
    header.learnt = learnt;
    header.extra_size = extra_size;
    header.reloced = 0;
    size_ = ps.size();
    header.lbd = 0;
    header.canbedel = 1;
    header.exported = 0;
    header.oneWatched = 0;
    header.seen = 0;
    header.used = 0;
    Lit* ls = lits();
    for (int i = 0; i < ps.size(); i++) ls[i] = ps[i];
    // This has to follow the copying of the literals, since the abstraction is computed from them.
    // The same extra word holds the activity of a learnt clause and the abstraction of a problem
    // clause.
    if (header.extra_size > 0) {
      if (header.learnt)
        activity() = 0;
      else
        calcAbstraction();
      if (header.extra_size > 1) words()[size_ + 1] = 0;
    }
  }

 public:
  Lit* lits() { return reinterpret_cast<Lit*>(words()); }
  const Lit* lits() const { return reinterpret_cast<const Lit*>(words()); }

  // Builds a 32-bit signature with one bit per variable modulo 32, ignoring signs: variables 1 and
  // 33 both set bit 1. If a clause has a bit that another lacks, the other cannot contain all its
  // variables; matching bits prove nothing.
  void calcAbstraction() {
    assert(header.extra_size > 0);
    uint32_t abstraction = 0;
    const Lit* ls = lits();
    for (uint32_t i = 0; i < size_; i++) abstraction |= 1u << (var(ls[i]) & 31);
    words()[size_] = abstraction;
  }

  int size() const { return static_cast<int>(size_); }
  // Drops the last i literals, so the caller must first move those it keeps to the front. The
  // extra words sit behind the last literal and move down with the end: with size 5 and i = 2,
  // word 5 goes to word 3. Their offsets come from the old size_, so size_ changes last. An
  // abstraction is carried over unchanged and may keep bits of dropped variables.
  void shrink(int i) {
    assert(i <= size());
    if (header.extra_size > 0) {
      words()[size_ - i] = words()[size_];
      if (header.extra_size > 1) words()[size_ - i + 1] = words()[size_ + 1];
    }
    size_ -= i;
  }
  void pop() { shrink(1); }
  bool learnt() const { return header.learnt; }
  void nolearnt() { header.learnt = false; }
  bool has_extra() const { return header.extra_size > 0; }
  uint32_t mark() const { return header.mark; }
  void mark(uint32_t m) { header.mark = m; }
  const Lit& last() const { return lits()[size_ - 1]; }

  bool reloced() const { return header.reloced; }
  CRef relocation() const { return words()[0]; }
  // The forwarding reference overwrites the first literal, so the literals must have been copied
  // before this call, and relocation() is meaningful only while reloced() is set.
  void relocate(CRef c) {
    header.reloced = 1;
    words()[0] = c;
  }

  Lit& operator[](int i) { return lits()[i]; }
  Lit operator[](int i) const { return lits()[i]; }

  float& activity() {
    assert(header.extra_size > 0);
    return *reinterpret_cast<float*>(&words()[size_]);
  }
  float activity() const {
    assert(header.extra_size > 0);
    return *reinterpret_cast<const float*>(&words()[size_]);
  }
  uint32_t abstraction() const {
    assert(header.extra_size > 0);
    return words()[size_];
  }

  bool wasImported() const { return header.extra_size > 1; }
  int importedFrom() const {
    assert(header.extra_size > 1);
    return static_cast<int>(words()[size_ + 1]);
  }
  void setImportedFrom(int ifrom) {
    assert(header.extra_size > 1);
    words()[size_ + 1] = static_cast<uint32_t>(ifrom);
  }

  void setLBD(int i) { header.lbd = static_cast<unsigned>(i) & ((1u << 20) - 1); }
  unsigned int lbd() const { return header.lbd; }
  void setCanBeDel(bool b) { header.canbedel = b; }
  bool canBeDel() const { return header.canbedel; }
  void setSeen(bool b) { header.seen = b; }
  bool getSeen() const { return header.seen; }
  void setExported(unsigned int b) { header.exported = b; }
  unsigned int getExported() const { return header.exported; }
  void setOneWatched(bool b) { header.oneWatched = b; }
  bool getOneWatched() const { return header.oneWatched; }
  void setVivified(bool b) { header.seen = b; }
  bool vivified() const { return header.seen; }
  void setUsed(bool b) { header.used = b; }
  bool used() const { return header.used; }
};

static_assert(sizeof(Clause) == 8, "the clause header is two 32-bit words");

//--------------------------------------------------------------------------
// The clause arena

class ClauseAllocator : public RegionAllocator<uint32_t> {
  static uint32_t clauseWord32Size(int size, int extras) {
    return static_cast<uint32_t>(2 + size + extras);
  }

 public:
  bool extra_clause_field;

  explicit ClauseAllocator(uint32_t start_cap) : RegionAllocator<uint32_t>(start_cap), extra_clause_field(false) {}
  ClauseAllocator() : extra_clause_field(false) {}

  static uint32_t wordSize(int size, int extras) { return clauseWord32Size(size, extras); }

  void moveTo(ClauseAllocator& to) {
    to.extra_clause_field = extra_clause_field;
    RegionAllocator<uint32_t>::moveTo(to);
  }

  template <class Lits>
  CRef alloc(const Lits& ps, bool learnt = false, bool imported = false) {
    int extras = imported ? 3 : (learnt || extra_clause_field) ? 1 : 0;
    // The arena may move when it grows, so references into it do not survive this call; the
    // address for the new clause is taken from cid only afterwards.
    CRef cid = RegionAllocator<uint32_t>::alloc(clauseWord32Size(ps.size(), extras));
    new (lea(cid)) Clause(ps, extras, learnt);
    return cid;
  }

  Clause& operator[](Ref r) { return reinterpret_cast<Clause&>(RegionAllocator<uint32_t>::operator[](r)); }
  const Clause& operator[](Ref r) const {
    return reinterpret_cast<const Clause&>(RegionAllocator<uint32_t>::operator[](r));
  }
  Clause* lea(Ref r) { return reinterpret_cast<Clause*>(RegionAllocator<uint32_t>::lea(r)); }
  const Clause* lea(Ref r) const { return reinterpret_cast<const Clause*>(RegionAllocator<uint32_t>::lea(r)); }
  Ref ael(const Clause* t) { return RegionAllocator<uint32_t>::ael(reinterpret_cast<const uint32_t*>(t)); }

  void free(CRef cid) {
    Clause& c = operator[](cid);
    RegionAllocator<uint32_t>::free(clauseWord32Size(c.size(), c.has_extra() ? 1 : 0));
  }

  // Copies the clause into `to` at its first visit and redirects `cr`.
  void reloc(CRef& cr, ClauseAllocator& to) {
    // The first reference to a clause makes the copy; each later one finds reloced() set and only
    // picks up the new place, so references that shared a clause still share it.
    Clause& c = operator[](cr);
    if (c.reloced()) {
      cr = c.relocation();
      return;
    }
    // The source lives in this arena, so growing `to` leaves it in place.
    struct LitsView {
      const Clause& c;
      int size() const { return c.size(); }
      Lit operator[](int i) const { return c[i]; }
    } view{c};
    // For a clause that is neither learnt nor imported, to.extra_clause_field decides whether the
    // copy has an extra word, so that flag must be set before relocation starts.
    cr = to.alloc(view, c.learnt(), c.wasImported());
    c.relocate(cr);

    Clause& copy = to[cr];
    // alloc() resets the header, so whatever state is to survive a move must be copied here; a new
    // header field needs a line of its own.
    copy.mark(c.mark());
    if (copy.learnt()) {
      copy.activity() = c.activity();
      copy.setLBD(c.lbd());
      copy.setExported(c.getExported());
      copy.setOneWatched(c.getOneWatched());
      copy.setCanBeDel(c.canBeDel());
      copy.setUsed(c.used());
      copy.setVivified(c.vivified());
      if (copy.wasImported()) copy.setImportedFrom(c.importedFrom());
    } else {
      copy.setSeen(c.getSeen());
      // Computed anew from the copy: the first literal of c has been overwritten by now, and after
      // nolearnt() its extra word can still hold an activity.
      if (copy.has_extra()) copy.calcAbstraction();
    }
  }
};

//--------------------------------------------------------------------------
// Watchers and watch lists with lazy deletion

struct Watcher {
  CRef cref;
  Lit blocker;
  Watcher() : cref(CRef_Undef), blocker(lit_Undef) {}
  Watcher(CRef cr, Lit p) : cref(cr), blocker(p) {}
  bool operator==(const Watcher& w) const { return cref == w.cref; }
  bool operator!=(const Watcher& w) const { return cref != w.cref; }
};

static_assert(sizeof(Watcher) == 8, "a watcher is 8 bytes");

struct WatcherDeleted {
  const ClauseAllocator& ca;
  explicit WatcherDeleted(const ClauseAllocator& _ca) : ca(_ca) {}
  // This reads the clause header, so lists must be cleaned while the deleted clause's words are
  // still in the arena and the references still point into it.
  bool operator()(const Watcher& w) const { return ca[w.cref].mark() == 1; }
};

template <class Idx, class Vec, class Deleted>
class OccLists {
 public:
  vec<Vec> occs;
  vec<char> dirty;
  // Lists to visit in cleanAll(). An index can be stale or appear twice: lookup() resets the flag
  // but leaves the entry, and a later smudge() adds another.
  vec<Idx> dirties;
  Deleted deleted;

  explicit OccLists(const Deleted& d) : deleted(d) {}

  void init(const Idx& idx) {
    occs.growTo(toInt(idx) + 1);
    dirty.growTo(toInt(idx) + 1, 0);
  }
  Vec& operator[](const Idx& idx) { return occs[toInt(idx)]; }
  Vec& lookup(const Idx& idx) {
    if (dirty[toInt(idx)]) clean(idx);
    return occs[toInt(idx)];
  }

  void cleanAll() {
    for (int i = 0; i < dirties.size(); i++)
      // lookup() may have cleaned the list already
      if (dirty[toInt(dirties[i])]) clean(dirties[i]);
    dirties.clear();
  }
  void clean(const Idx& idx) {
    Vec& v = occs[toInt(idx)];
    int i, j;
    // Kept entries slide forward in their order. With 5 watchers of which 2 are deleted, i ends at
    // 5 and j at 3, so the last 2 slots are cut off.
    for (i = j = 0; i < v.size(); i++)
      if (!deleted(v[i])) v[j++] = v[i];
    v.shrink(i - j);
    dirty[toInt(idx)] = 0;
  }
  void smudge(const Idx& idx) {
    if (dirty[toInt(idx)] == 0) {
      dirty[toInt(idx)] = 1;
      dirties.push(idx);
    }
  }
  void clear(bool free = true) {
    occs.clear(free);
    dirty.clear(free);
    dirties.clear(free);
  }
};

// Per-literal tables of watchers. Propagation moves watchers into the lists
// of long clauses, so these keep their size next to the data pointer (one
// cache line less per move); the lists it only reads (two-literal and
// one-watched clauses) are a single pointer each.
typedef OccLists<Lit, vec<Watcher>, WatcherDeleted> WatchLists;
typedef SlimVec<Watcher> WatchList;
typedef OccLists<Lit, WatchList, WatcherDeleted> SlimWatchLists;

//--------------------------------------------------------------------------
// Per-variable reason and level

struct VarData {
  CRef reason;
  int level;
};

inline VarData mkVarData(CRef cr, int l) {
  VarData d = {cr, l};
  return d;
}

}  // namespace Kestrel
