// Reading an instance into the Rambler: both input formats (the "p wcnf"
// header form and the header-less form with "h" hard clauses), plain or
// compressed, parsed as it arrives; the memory of the engine; occurrence
// lists and the neighbour relation.
//
// The input is read in pieces of read_chunk bytes and parsed in one pass, a
// line as soon as it is complete (a line longer than a piece is parsed up to
// its last complete number), so the first malformed line is reported as soon
// as it has come, whatever follows, and the input's text is never held
// whole. The clauses go into arrays that grow with what is read; a count the
// header declares is checked, never allocated. Malformed input is reported
// as "FILE:LINE: WHAT", and nothing of it is kept.
//
// What is accepted beyond the plain forms: blank lines and leading blanks
// anywhere, CR line ends, weights above the header's top weight (hard
// clauses), soft clauses of weight 0 (dropped, not counted). Each clause ends
// on its own line with its 0, and nothing may follow that 0; the clause
// lines are exactly as many as the header declares. Text lines before the
// header are skipped, but not a clause of the header-less form (a header
// after clauses is refused, and so is a second header) and not a line with
// bytes that are no text (a binary file is refused at its first line). Soft
// weights may sum to at most 2^63 - 1, so that every cost fits in a signed
// 64-bit integer.
//
// The variables of the engine are those up to the largest one used. The
// assignment lists the header's variable count (the unused ones false) up to
// max_listed_variables, else up to the largest variable used; a variable
// index may be at most max_unused_variables above the number of literals
// read (Rambler::max_unused_variables), so that memory follows what is read.

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "compressed_input.h"
#include "rambler.h"

namespace {

// Largest variable index the arrays (sized count + 10) can hold, and the
// largest clause count a header may declare (or a header-less file hold).
constexpr long long max_variable = INT_MAX - 16;
constexpr long long max_declared_clauses = INT_MAX - 16;
// Soft weights may sum up to this: every cost fits.
constexpr long long max_soft_sum = LLONG_MAX;
// Header values quoted in a message are cut to this many characters.
constexpr std::size_t quoted_value_length = 24;
// Lines between two looks at the stop flag.
constexpr long long lines_per_poll = 4096;
constexpr std::size_t read_chunk = 1 << 20;  // bytes read and parsed at once
// A number of more digits (leading zeros too) is out of range; it bounds
// the unfinished number kept between two pieces of a long line.
constexpr std::size_t max_number_length = 64;
constexpr std::size_t max_header_length = 4096;
// Clauses up to this length are searched for repeated literals pair by pair.
constexpr int short_clause = 16;
// The assignment lists the header's variable count up to this many
// variables (one byte each in the report), else the variables up to the
// largest one used.
constexpr long long max_listed_variables = 1 << 24;

namespace message {
const char* const header = "malformed header, expected \"p wcnf NVARS NCLAUSES [TOP]\" or \"p cnf NVARS NCLAUSES\"";
const char* const bad_weight = "weight is not an integer";
const char* const weight_range = "weight out of range 0..2^63-1";
const char* const bad_literal = "literal is not an integer";
const char* const literal_range = "literal out of 32-bit range";
const char* const variable_range = "variable %lld out of range 1..%lld";
const char* const unused_variables = "variable %lld leaves more than %lld variables unused (the instance has %lld literals)";
const char* const no_terminator = "clause not terminated by 0";
const char* const after_terminator = "text after the terminating 0 of the clause";
const char* const header_after_clauses = "header after clause lines (the first clause is on line %lld)";
const char* const second_header = "second header (the first is on line %lld)";
// "variable count 3000000000 out of range 0..2147483631"
const char* const header_value_range = "%s %s out of range %s";
const char* const variable_count = "variable count";
const char* const clause_count = "clause count";
const char* const top_weight = "top weight";
const char* const too_many_clauses = "more clause lines than the header declares (%lld)";
const char* const too_few_clauses = "fewer clause lines than the header declares (%lld), only %lld";
const char* const too_many_header_less = "more than %lld clause lines";
const char* const soft_sum = "sum of soft weights overflows 64 bits";
const char* const read_failed = "read error: %s";
}  // namespace message

template <class T>
T* allocate(long long count) {
  void* p = std::calloc(static_cast<std::size_t>(count), sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

// An array that grows as it is filled (doubling), freed unless released.
template <class T>
class GrowingArray {
 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  ~GrowingArray() { std::free(data_); }
  void push(T value) {
    if (size_ == capacity_) grow();
    data_[size_++] = value;
  }
  T* data() { return data_; }
  std::size_t size() const { return size_; }
  void shrink_to(std::size_t size) { size_ = size; }
  T& operator[](std::size_t i) { return data_[i]; }
  // The array with room for `room` more entries, trimmed to that, for its
  // new owner.
  T* release(std::size_t room) {
    // Never of size 0, which realloc takes for a free.
    T* trimmed = static_cast<T*>(std::realloc(data_, std::max<std::size_t>(size_ + room, 1) * sizeof(T)));
    if (trimmed == nullptr) throw std::bad_alloc();
    std::memset(static_cast<void*>(trimmed + size_), 0, room * sizeof(T));
    data_ = nullptr;
    size_ = capacity_ = 0;
    return trimmed;
  }

 private:
  void grow() {
    const std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
    T* grown = static_cast<T*>(std::realloc(data_, capacity * sizeof(T)));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

inline bool is_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f';
}
inline bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
// A byte that text holds: no control character but the blanks.
inline bool is_text(char ch) {
  const unsigned char b = static_cast<unsigned char>(ch);
  return (b >= 0x20 && b != 0x7f) || is_blank(ch);
}

enum class Number { ok, not_integer, out_of_range };

// Reads the token at p as an optionally negative decimal integer; the token
// ends at a blank or at `end`. Leaves p after the digits read.
inline Number read_integer(const char*& p, const char* end, bool& negative,
                           unsigned long long& magnitude) {
  negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  if (p == end || !is_digit(*p)) return Number::not_integer;
  const char* first = p;
  unsigned long long m = 0;
  bool overflow = false;
  do {
    unsigned d = static_cast<unsigned>(*p - '0');
    if (m > (ULLONG_MAX - d) / 10) overflow = true;
    m = m * 10 + d;
    ++p;
  } while (p < end && is_digit(*p));
  if (p < end && !is_blank(*p)) return Number::not_integer;
  magnitude = m;
  if (static_cast<std::size_t>(p - first) > max_number_length) overflow = true;
  return overflow ? Number::out_of_range : Number::ok;
}

inline void skip_blanks(const char*& p, const char* end) {
  while (p < end && is_blank(*p)) ++p;
}

// The parser of one input, fed the input's bytes in pieces.
class InstanceParser {
 public:
  using Status = Rambler::ReadStatus;

  InstanceParser(const char* path, StopState& stop, long long max_unused_variables)
      : path_(path), stop_(stop), max_unused_variables_(max_unused_variables) {}

  // Parses the lines of [data, data + size) and, of a last line without its
  // end, everything up to its last complete number; `consumed` receives the
  // bytes parsed, the rest (at most max_number_length bytes) must come
  // again at the start of the next piece. At the end of the input
  // (`at_end`) everything is parsed.
  Status parse(const char* data, std::size_t size, bool at_end, std::size_t& consumed);
  // After the end of the input: the checks of the whole instance.
  Status finish();
  // Hands the clauses over to `r` (its counts, clause pool and weights).
  void hand_over(Rambler& r);

  long long line() const { return line_; }
  std::string error;

 private:
  using MessageText = char[200];
  enum class Format { undecided, with_header, header_less };
  // What the line being read is; `candidate` is a line before the format is
  // known that may be the first clause of the header-less form, `junk` one
  // that is not (skipped unless no header comes).
  enum class Kind { fresh, blank_start, comment, header, clause, candidate, junk };

  Status fail(long long line, const char* what);
  // One piece of the current line; the line ends with it when `line_ends`.
  Status piece(const char* p, const char* e, bool line_ends);
  // The tokens of a clause line in [q, e); returns the fault's message, or null.
  const char* clause_tokens(const char* q, const char* e);
  Status end_clause_line();
  Status end_header_line();
  bool parse_header(const char* p, const char* eol, std::string& what);
  // The weight at q, or the "h" of a hard clause in the header-less form;
  // leaves q after it. Returns the fault's message, or null.
  const char* read_weight(const char*& q, const char* eol, bool header_less, bool& hard, long long& weight) const;
  // Drops the repeated literals of the clause of `length` records at
  // `first`, keeping the first of each; false for a tautology.
  bool settle_literals(lit* first, int& length);
  Status add_soft_weight(long long weight);
  void start_clause_line();

  const char* path_;
  StopState& stop_;
  // How far the largest variable may lie above the number of literals read.
  const long long max_unused_variables_;
  long long line_ = 1;  // of the line being read
  Format format_ = Format::undecided;
  Kind kind_ = Kind::fresh;

  // The header.
  long long header_line_ = 0;
  long long header_vars_ = 0;
  long long header_clauses_ = 0;
  long long header_top_ = -1;
  bool weights_in_file_ = true;
  std::string header_text_;

  // The clause line being read.
  bool expect_weight_ = false;
  bool terminated_ = false;
  bool hard_ = false;
  long long weight_ = 0;
  std::size_t clause_start_ = 0;  // its first record in pool_
  // What the line counts, as it was before it (a line that proves no clause
  // counts nothing).
  struct Counts {
    long long max_var, max_var_line, literal_tokens;
  } before_line_{};
  MessageText text_;

  // The first line before the format is known that is no clause, and why.
  long long junk_line_ = 0;
  std::string junk_what_;
  std::string line_what_;  // why the current line is no clause
  long long first_clause_line_ = 0;

  // What was read.
  long long clause_lines_ = 0;
  long long max_var_ = 0;
  long long max_var_line_ = 0;
  long long soft_sum_ = 0;
  long long max_soft_weight_ = 0;
  long long kept_literals_ = 0;
  long long literal_tokens_ = 0;  // of every clause line, dropped ones too
  int nhard_ = 0, nsoft_ = 0, unit_count_ = 0, max_len_ = 0, min_len_ = 100000000;
  int weighted_ = 0;
  long long cost_unit_ = 1;
  GrowingArray<lit> pool_;             // the clauses, each ended by a record of variable 0
  GrowingArray<long long> weights_;    // of each kept clause; -1 for a hard clause
  // Scratch of settle_literals for long clauses: a mark per variable
  // (grown with the literals read), and sort keys.
  std::vector<int> mark_;
  int mark_stamp_ = 0;
  std::vector<uint64_t> keys_;
};

InstanceParser::Status InstanceParser::fail(long long line, const char* what) {
  error = std::string(path_) + ":" + std::to_string(line) + ": " + what;
  return Status::malformed;
}

bool InstanceParser::parse_header(const char* p, const char* eol, std::string& what) {
  what = message::header;
  // "p", the kind word, then two or three numbers.
  const char* words[2];
  std::size_t lengths[2];
  for (int i = 0; i < 2; ++i) {
    skip_blanks(p, eol);
    words[i] = p;
    while (p < eol && !is_blank(*p)) ++p;
    lengths[i] = static_cast<std::size_t>(p - words[i]);
  }
  if (lengths[0] != 1 || words[0][0] != 'p') return false;
  bool cnf = lengths[1] == 3 && std::memcmp(words[1], "cnf", 3) == 0;
  bool wcnf = lengths[1] == 4 && std::memcmp(words[1], "wcnf", 4) == 0;
  if (!cnf && !wcnf) return false;
  struct Field {
    const char* text;
    std::size_t length;
    bool negative;
    unsigned long long magnitude;
    bool fits;  // in 64 bits
  };
  Field fields[3];
  int count = 0;
  for (;;) {
    skip_blanks(p, eol);
    if (p == eol) break;
    if (count == 3) return false;
    Field& f = fields[count++];
    f.text = p;
    Number n = read_integer(p, eol, f.negative, f.magnitude);
    if (n == Number::not_integer) return false;
    f.length = static_cast<std::size_t>(p - f.text);
    f.fits = n == Number::ok;
  }
  if (count < 2) return false;
  // Each value within its range, else a message that quotes it.
  auto in_range = [&](const Field& f, const char* name, long long low, long long high, const char* range) {
    const bool ok = f.fits && (!f.negative || f.magnitude == 0) &&
                    f.magnitude >= static_cast<unsigned long long>(low) &&
                    f.magnitude <= static_cast<unsigned long long>(high);
    if (ok) return true;
    std::string quoted(f.text, std::min(f.length, quoted_value_length));
    if (f.length > quoted_value_length) quoted += "...";
    MessageText text;
    std::snprintf(text, sizeof text, message::header_value_range, name, quoted.c_str(), range);
    what = text;
    return false;
  };
  const std::string count_range = "0.." + std::to_string(max_variable);
  const std::string clause_range = "0.." + std::to_string(max_declared_clauses);
  if (!in_range(fields[0], message::variable_count, 0, max_variable, count_range.c_str()) ||
      !in_range(fields[1], message::clause_count, 0, max_declared_clauses, clause_range.c_str()) ||
      (count == 3 && !in_range(fields[2], message::top_weight, 1, LLONG_MAX, "1..2^63-1")))
    return false;
  header_vars_ = static_cast<long long>(fields[0].magnitude);
  header_clauses_ = static_cast<long long>(fields[1].magnitude);
  if (count == 3) {
    header_top_ = static_cast<long long>(fields[2].magnitude);
  } else {
    header_top_ = -1;
    if (cnf) weights_in_file_ = false;
  }
  return true;
}

inline const char* InstanceParser::read_weight(const char*& q, const char* eol, bool header_less, bool& hard,
                                               long long& weight) const {
  hard = false;
  weight = 1;
  if (header_less && *q == 'h' && (q + 1 == eol || is_blank(q[1]))) {
    hard = true;
    ++q;
  } else {
    bool negative;
    unsigned long long magnitude;
    Number n = read_integer(q, eol, negative, magnitude);
    if (n == Number::not_integer) return message::bad_weight;
    if (n == Number::out_of_range || negative || magnitude > static_cast<unsigned long long>(LLONG_MAX))
      return message::weight_range;
    weight = static_cast<long long>(magnitude);
    if (!header_less && header_top_ > 0 && weight >= header_top_) hard = true;
  }
  return nullptr;
}

InstanceParser::Status InstanceParser::add_soft_weight(long long weight) {
  if (soft_sum_ > max_soft_sum - weight) return fail(line_, message::soft_sum);
  soft_sum_ += weight;
  if (weight > max_soft_weight_) max_soft_weight_ = weight;
  return Status::ok;
}

void InstanceParser::start_clause_line() {
  expect_weight_ = format_ != Format::with_header || weights_in_file_;
  terminated_ = false;
  hard_ = false;
  weight_ = 1;
  clause_start_ = pool_.size();
  before_line_ = Counts{max_var_, max_var_line_, literal_tokens_};
}

inline const char* InstanceParser::clause_tokens(const char* q, const char* e) {
  const bool header_less = format_ != Format::with_header;
  const long long limit = header_less ? max_variable : header_vars_;
  for (;;) {
    skip_blanks(q, e);
    if (q == e) return nullptr;
    if (terminated_) return message::after_terminator;
    if (expect_weight_) {
      expect_weight_ = false;
      if (const char* what = read_weight(q, e, header_less, hard_, weight_)) return what;
      // The sum is checked at once where the line is known to be a clause.
      if (kind_ == Kind::clause && !hard_ && weight_ > 0 && add_soft_weight(weight_) != Status::ok) return message::soft_sum;
      continue;
    }
    bool negative;
    unsigned long long magnitude;
    Number n = read_integer(q, e, negative, magnitude);
    if (n == Number::not_integer) return message::bad_literal;
    if (n == Number::out_of_range || magnitude > (negative ? 2147483648ULL : 2147483647ULL))
      return message::literal_range;
    if (magnitude == 0) {
      terminated_ = true;
      continue;
    }
    const long long v = static_cast<long long>(magnitude);
    if (v > limit) {
      std::snprintf(text_, sizeof text_, message::variable_range, v, limit);
      return text_;
    }
    if (v > max_var_) {
      max_var_ = v;
      max_var_line_ = line_;
    }
    pool_.push(lit{static_cast<unsigned>(v), negative ? 0u : 1u});
    ++literal_tokens_;
  }
}

bool InstanceParser::settle_literals(lit* first, int& length) {
  if (length <= short_clause) {
    int kept = 0;
    for (int i = 0; i < length; ++i) {
      bool repeated = false;
      for (int j = 0; j < kept; ++j) {
        if (first[j].var_no != first[i].var_no) continue;
        if (first[j].sense != first[i].sense) return false;
        repeated = true;
        break;
      }
      if (!repeated) first[kept++] = first[i];
    }
    length = kept;
    return true;
  }
  unsigned largest = 0;
  for (int i = 0; i < length; ++i) largest = std::max(largest, static_cast<unsigned>(first[i].var_no));
  // A mark per variable while the variables are few next to the literals
  // read; sorted keys otherwise.
  if (static_cast<long long>(largest) <= 4 * static_cast<long long>(pool_.size()) + max_unused_variables_) {
    if (mark_.size() <= largest) mark_.resize(static_cast<std::size_t>(largest) + 1 + mark_.size() / 2, 0);
    if (mark_stamp_ == INT_MAX) {
      std::fill(mark_.begin(), mark_.end(), 0);
      mark_stamp_ = 0;
    }
    const int stamp = ++mark_stamp_;
    int kept = 0;
    for (int i = 0; i < length; ++i) {
      const lit l = first[i];
      const int signed_stamp = l.sense ? stamp : -stamp;
      int& m = mark_[l.var_no];
      if (m == signed_stamp) continue;
      if (m == -signed_stamp) return false;
      m = signed_stamp;
      first[kept++] = l;
    }
    length = kept;
    return true;
  }
  keys_.clear();
  for (int i = 0; i < length; ++i) keys_.push_back(static_cast<uint64_t>(first[i].var_no) << 32 | static_cast<uint32_t>(i));
  std::sort(keys_.begin(), keys_.end());
  // Marks the repeats (all but the first record of a variable) by variable 0.
  for (std::size_t k = 1; k < keys_.size(); ++k) {
    if (keys_[k] >> 32 != keys_[k - 1] >> 32) continue;
    lit& repeat = first[keys_[k] & 0xffffffffu];
    if (repeat.sense != first[keys_[k - 1] & 0xffffffffu].sense) return false;
  }
  for (std::size_t k = 1; k < keys_.size(); ++k)
    if (keys_[k] >> 32 == keys_[k - 1] >> 32) first[keys_[k] & 0xffffffffu].var_no = 0;
  int kept = 0;
  for (int i = 0; i < length; ++i)
    if (first[i].var_no != 0) first[kept++] = first[i];
  length = kept;
  return true;
}

InstanceParser::Status InstanceParser::end_clause_line() {
  if (!terminated_) return fail(line_, message::no_terminator);
  if (kind_ == Kind::candidate) {
    // The first clause: the file is in the header-less form, and a line
    // skipped before it was no clause.
    if (junk_line_ > 0) return fail(junk_line_, junk_what_.c_str());
    format_ = Format::header_less;
    first_clause_line_ = line_;
    if (!hard_ && weight_ > 0 && add_soft_weight(weight_) != Status::ok) return Status::malformed;
  }
  if (format_ == Format::header_less && clause_lines_ == max_declared_clauses) {
    std::snprintf(text_, sizeof text_, message::too_many_header_less, max_declared_clauses);
    return fail(line_, text_);
  }
  ++clause_lines_;
  auto drop = [this] {
    pool_.shrink_to(clause_start_);
    return Status::ok;
  };
  if (!hard_ && weight_ == 0) return drop();
  if (hard_) {
    ++nhard_;
  } else {
    ++nsoft_;
    if (nsoft_ == 1)
      cost_unit_ = weight_;
    else if (weight_ != cost_unit_)
      weighted_ = 1;
  }
  int length = static_cast<int>(pool_.size() - clause_start_);
  if (!settle_literals(pool_.data() + clause_start_, length)) return drop();  // a tautology
  pool_.shrink_to(clause_start_ + static_cast<std::size_t>(length));
  pool_.push(lit{0u, 0u});
  weights_.push(hard_ ? -1 : weight_);
  kept_literals_ += length;
  if (length == 1) ++unit_count_;
  if (length > max_len_) max_len_ = length;
  if (length < min_len_) min_len_ = length;
  return Status::ok;
}

InstanceParser::Status InstanceParser::end_header_line() {
  std::string what;
  if (!parse_header(header_text_.data(), header_text_.data() + header_text_.size(), what))
    return fail(line_, what.c_str());
  format_ = Format::with_header;
  header_line_ = line_;
  header_text_.clear();
  return Status::ok;
}

InstanceParser::Status InstanceParser::piece(const char* p, const char* e, bool line_ends) {
  if (kind_ == Kind::fresh && p < e && *p == 'p') {
    // A header where the format is open; else the wrong place for one.
    if (format_ == Format::header_less) {
      std::snprintf(text_, sizeof text_, message::header_after_clauses, first_clause_line_);
      return fail(line_, text_);
    }
    if (format_ == Format::with_header) {
      std::snprintf(text_, sizeof text_, message::second_header, header_line_);
      return fail(line_, text_);
    }
    kind_ = Kind::header;
  }
  if (kind_ == Kind::fresh || kind_ == Kind::blank_start) {
    skip_blanks(p, e);
    if (p == e) {
      kind_ = line_ends ? Kind::fresh : Kind::blank_start;
      return Status::ok;
    }
    if (*p == 'c') {
      kind_ = Kind::comment;
    } else if (format_ == Format::with_header && *p == 'p') {
      std::snprintf(text_, sizeof text_, message::second_header, header_line_);
      return fail(line_, text_);
    } else if (format_ == Format::undecided) {
      kind_ = Kind::candidate;
      start_clause_line();
    } else {
      kind_ = Kind::clause;
      if (format_ == Format::with_header && clause_lines_ == header_clauses_) {
        std::snprintf(text_, sizeof text_, message::too_many_clauses, header_clauses_);
        return fail(line_, text_);
      }
      start_clause_line();
    }
  }
  Status status = Status::ok;
  switch (kind_) {
    case Kind::comment:
      break;
    case Kind::header:
      if (header_text_.size() + static_cast<std::size_t>(e - p) > max_header_length)
        return fail(line_, message::header);
      header_text_.append(p, e);
      if (line_ends) status = end_header_line();
      break;
    case Kind::clause:
      if (const char* what = clause_tokens(p, e)) return fail(line_, what);
      if (line_ends) status = end_clause_line();
      break;
    case Kind::candidate:
    case Kind::junk: {
      // A line before the format is known: a clause of the header-less
      // form, or a line to skip, unless it holds bytes that are no text.
      bool text = true;
      for (const char* b = p; b < e && text; ++b) text = is_text(*b);
      if (kind_ == Kind::candidate) {
        const char* what = clause_tokens(p, e);
        if (what == nullptr && line_ends && !terminated_) what = message::no_terminator;
        if (what != nullptr) {
          pool_.shrink_to(clause_start_);
          max_var_ = before_line_.max_var;
          max_var_line_ = before_line_.max_var_line;
          literal_tokens_ = before_line_.literal_tokens;
          kind_ = Kind::junk;
          line_what_ = what;
          if (junk_line_ == 0) {
            junk_line_ = line_;
            junk_what_ = what;
          }
        }
      }
      if (!text) return fail(line_, line_what_.c_str());  // no clause holds such a byte
      if (kind_ == Kind::candidate && line_ends) status = end_clause_line();
      break;
    }
    default:
      break;
  }
  if (line_ends) kind_ = Kind::fresh;
  return status;
}

InstanceParser::Status InstanceParser::parse(const char* data, std::size_t size, bool at_end,
                                             std::size_t& consumed) {
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (eol != nullptr) {
      if (Status s = piece(p, eol, true); s != Status::ok) return s;
      p = eol + 1;
      if (++line_ % lines_per_poll == 0 && stop_.poll()) return Status::stopped;
      continue;
    }
    if (at_end) {
      if (Status s = piece(p, end, true); s != Status::ok) return s;
      p = end;
      break;
    }
    // A line that goes on in the next piece: of a clause the numbers up to
    // the last blank are parsed now (a longer unfinished token than any
    // number is parsed as it stands, to be refused); a comment or a header
    // is taken whole.
    const char* cut = end;
    if (kind_ != Kind::comment && kind_ != Kind::header && !(kind_ == Kind::fresh && *p == 'p')) {
      while (cut > p && !is_blank(cut[-1])) --cut;
      if (static_cast<std::size_t>(end - cut) > max_number_length) cut = end;
    }
    if (cut > p) {
      if (Status s = piece(p, cut, false); s != Status::ok) return s;
      p = cut;
    }
    break;
  }
  consumed = static_cast<std::size_t>(p - data);
  return Status::ok;
}

InstanceParser::Status InstanceParser::finish() {
  if (format_ == Format::undecided && junk_line_ > 0) return fail(junk_line_, junk_what_.c_str());
  if (format_ == Format::with_header && clause_lines_ < header_clauses_) {
    std::snprintf(text_, sizeof text_, message::too_few_clauses, header_clauses_, clause_lines_);
    return fail(header_line_, text_);
  }
  if (max_var_ - literal_tokens_ > max_unused_variables_) {
    std::snprintf(text_, sizeof text_, message::unused_variables, max_var_, max_unused_variables_, literal_tokens_);
    return fail(max_var_line_, text_);
  }
  return Status::ok;
}

void InstanceParser::hand_over(Rambler& r) {
  const bool header = format_ == Format::with_header;
  r.nvars = static_cast<int>(max_var_);
  r.listed_vars = header && header_vars_ <= max_listed_variables ? static_cast<int>(header_vars_) : r.nvars;
  r.weights_in_file = weights_in_file_ ? 1 : 0;
  if (header) {
    r.top_weight = header_top_;
  } else if (soft_sum_ < LLONG_MAX) {
    // The top weight of the header-less form: above every soft weight, and
    // the sum of them plus one where that fits.
    r.top_weight = soft_sum_ + 1;
  } else {
    // The sum takes the whole range: LLONG_MAX is above every soft weight
    // unless one soft clause holds it all; then nothing else is soft, and
    // any other value tells the hard clauses apart.
    r.top_weight = max_soft_weight_ < LLONG_MAX ? LLONG_MAX : LLONG_MAX - 1;
  }
  r.nhard = nhard_;
  r.nsoft = nsoft_;
  r.weighted = weighted_;
  r.cost_unit = cost_unit_;
  r.unit_count = unit_count_;
  r.max_clause_len = max_len_;
  r.min_clause_len = min_len_;
  r.nclauses = static_cast<int>(weights_.size());
  // A dropped tautology's weight stays in the sum (normalised away when
  // all soft weights are equal).
  r.soft_weight_sum = soft_sum_;
  for (std::size_t c = 0; c < weights_.size(); ++c)
    if (weights_[c] < 0) weights_[c] = r.top_weight;
  r.kept_literals = kept_literals_;
  r.clause_capacity = static_cast<long long>(r.nclauses) + 10;
  r.literal_capacity = static_cast<long long>(pool_.size());
  r.input_weight = weights_.release(10);
  r.clause_pool = pool_.release(0);
}

// The engine's arrays from what `parser` read: clause pointers, occurrence
// lists, units and neighbours, and the search state's arrays.
Rambler::ReadStatus build_instance(Rambler& r, InstanceParser& parser, std::string& error) {
  using ReadStatus = Rambler::ReadStatus;
  if (parser.finish() != ReadStatus::ok) {
    error = parser.error;
    return ReadStatus::malformed;
  }
  parser.hand_over(r);
  const long long nc = r.clause_capacity;
  const long long nv = static_cast<long long>(r.nvars) + 10;
  r.clause_lits = allocate<lit*>(nc);
  r.allocate_clause_state(nc);
  r.var_lits = allocate<occurrence*>(nv);
  r.var_occ = allocate<int>(nv);
  r.occurrence_pool = allocate<occurrence>(r.kept_literals + nv);
  r.neighbors = allocate<int*>(nv);
  r.neighbor_count = allocate<int>(nv);
  r.allocate_variable_state(nv);
  // The clauses lie one after the other, each ended by its sentinel.
  lit* l = r.clause_pool;
  for (int c = 0; c < r.nclauses; ++c) {
    if (c % lines_per_poll == 0 && r.stop.poll()) return ReadStatus::stopped;
    r.clause_lits[c] = l;
    for (; l->var_no != 0; ++l) ++r.var_occ[l->var_no];
    ++l;
  }
  r.clause_lits[r.nclauses] = l;

  // The lists of hard and of soft clauses, sized by the clause lines of
  // each kind.
  r.hard_capacity = static_cast<long long>(r.nhard) + 1;
  r.soft_capacity = static_cast<long long>(r.nsoft) + 1;
  r.allocate_falsified_lists();

  // All soft weights equal: count each soft clause as 1 inside and report
  // costs times the common weight.
  if (r.weighted == 0) {
    r.soft_weight_sum = 0;
    for (int c = 0; c < r.nclauses; ++c) {
      if (r.input_weight[c] == r.top_weight) continue;
      r.input_weight[c] = 1;
      ++r.soft_weight_sum;
    }
  } else {
    r.cost_unit = 1;
  }
  if (r.nsoft == 0) r.cost_unit = 1;
  // The unit clauses in clause order, in an array of their number; the
  // empty clauses.
  r.unit_clauses = allocate<int>(r.unit_count + 1);
  for (int c = 0, k = 0; c < r.nclauses; ++c) {
    const int length = r.clause_length(c);
    if (length == 1) r.unit_clauses[k++] = c;
    if (length != 0) continue;
    if (r.input_weight[c] == r.top_weight)
      ++r.empty_hard_count;
    else
      r.cost_floor += r.input_weight[c];
  }

  // Occurrence lists, ordered by clause index.
  occurrence* next = r.occurrence_pool;
  for (int v = 1; v <= r.nvars; ++v) {
    r.var_lits[v] = next;
    next += r.var_occ[v] + 1;
    r.var_lits[v][r.var_occ[v]] = occurrence{no_clause, 0u};
  }
  int* fill = r.neighbor_mark;  // counts fill positions for a moment
  for (int c = 0; c < r.nclauses; ++c) {
    if (c % lines_per_poll == 0 && r.stop.poll()) return ReadStatus::stopped;
    for (lit* x = r.clause_lits[c]; x->var_no != 0; ++x)
      r.var_lits[x->var_no][fill[x->var_no]++] = occurrence{static_cast<unsigned>(c), x->sense};
  }

  r.build_neighbor_relation();
  if (r.stop.poll()) return ReadStatus::stopped;
  r.best_feasible = 0;
  r.best_cost = r.soft_weight_sum < LLONG_MAX ? r.soft_weight_sum + 1 : LLONG_MAX;  // no cost is above it
  return ReadStatus::ok;
}

}  // namespace

Rambler::ReadStatus Rambler::read_instance(const char* path, std::string& error) {
  drift::CompressedInput in;
  // A wait for input that may last is cut short by the caller's stop signals.
  if (stop.signal() != nullptr) in.stop_on(stop.signal(), stop.signal_set());
  if (!in.open(path, error)) return in.stopped() ? ReadStatus::stopped : ReadStatus::cannot_open;
  InstanceParser parser(path, stop, max_unused_variables);
  // The piece being parsed: what was left of the last one, then new bytes.
  std::vector<char> buffer(read_chunk + max_number_length);
  std::size_t kept = 0;
  for (;;) {
    if (stop.poll()) return ReadStatus::stopped;
    const long n = in.read(buffer.data() + kept, buffer.size() - kept);
    if (n < 0 && in.stopped()) return ReadStatus::stopped;
    if (n < 0) {
      char text[256];
      std::snprintf(text, sizeof text, message::read_failed, in.last_error().c_str());
      error = std::string(path) + ":" + std::to_string(parser.line()) + ": " + text;
      return ReadStatus::malformed;
    }
    const std::size_t size = kept + static_cast<std::size_t>(n);
    std::size_t consumed = 0;
    const ReadStatus status = parser.parse(buffer.data(), size, n == 0, consumed);
    if (status != ReadStatus::ok) {
      error = parser.error;
      return status;
    }
    if (n == 0) break;
    kept = size - consumed;
    std::memmove(buffer.data(), buffer.data() + consumed, kept);
  }
  return build_instance(*this, parser, error);
}

Rambler::ReadStatus Rambler::read_instance_text(const char* data, std::size_t size, const char* path,
                                                std::string& error) {
  InstanceParser parser(path, stop, max_unused_variables);
  std::size_t consumed = 0;
  const ReadStatus status = parser.parse(data, size, true, consumed);
  if (status != ReadStatus::ok) {
    error = parser.error;
    return status;
  }
  return build_instance(*this, parser, error);
}

void Rambler::allocate_clause_state(long long clauses) {
  clause_weight = allocate<long long>(clauses);
  pick_count = allocate<long long>(clauses);
  true_count = allocate<int>(clauses);
  witness = allocate<int>(clauses);
  // A clause is in one falsified list at most: one position array serves both.
  hard_unsat_pos = allocate<int>(clauses);
  soft_unsat_pos = hard_unsat_pos;
}

void Rambler::allocate_variable_state(long long variables) {
  neighbor_mark = allocate<int>(variables);
  neighbor_buf = allocate<int>(variables);
  score = allocate<long long>(variables);
  last_flip = allocate<long long>(variables);
  cur_assign = allocate<int>(variables);
  best_assign = allocate<char>(variables);
  local_assign = allocate<char>(variables);
  good_vars = allocate<int>(variables);
  good_mark = allocate<int>(variables);
}

void Rambler::allocate_falsified_lists() {
  hard_unsat = allocate<int>(hard_capacity);
  raised_hard = allocate<int>(hard_capacity);
  soft_unsat = allocate<int>(soft_capacity);
  raised_soft = allocate<int>(soft_capacity);
  tie_buf = allocate<int>(soft_capacity);
}

void Rambler::build_neighbor_relation() {
  // Neighbours in first-encounter order; neighbor_mark[u] == v marks u as
  // already listed for v. A variable gets an explicit list when it has at
  // most explicit_neighbors_per_occurrence neighbours per occurrence; the
  // lists go into one buffer sized by the bound sum, over the variables, of
  // the smaller of that limit and the sum of len - 1 over its clauses.
  const long long per_occurrence = tunables::explicit_neighbors_per_occurrence;
  long long capacity = 1;
  for (int v = 1; v <= nvars; ++v) {
    long long bound = 0;
    for (occurrence* o = var_lits[v]; o->clause_no != no_clause; ++o) bound += clause_length(o->clause_no) - 1;
    capacity += std::min(bound, per_occurrence * var_occ[v]);
  }
  long long used = 0;
  std::free(neighbor_pool);
  neighbor_pool = static_cast<int*>(std::malloc(static_cast<std::size_t>(capacity) * sizeof(int)));
  if (neighbor_pool == nullptr) throw std::bad_alloc();
  bool any_produced = false;
  for (int v = 1; v <= nvars; ++v) neighbor_mark[v] = 0;
  for (int v = 1; v <= nvars; ++v) {
    if ((v & 1023) == 0 && stop.poll()) return;
    const long long limit = per_occurrence * var_occ[v];
    int* list = neighbor_pool + used;
    long long count = 0;
    neighbor_mark[v] = v;
    for (occurrence* o = var_lits[v]; o->clause_no != no_clause && count <= limit; ++o) {
      if (o[1].clause_no != no_clause) __builtin_prefetch(clause_lits[o[1].clause_no]);
      for (lit* l = clause_lits[o->clause_no]; l->var_no != 0; ++l) {
        int u = l->var_no;
        if (neighbor_mark[u] == v) continue;
        neighbor_mark[u] = v;
        if (++count > limit) break;
        list[count - 1] = u;
      }
    }
    if (count > limit) {
      neighbors[v] = nullptr;
      neighbor_count[v] = 0;
      any_produced = true;
      continue;
    }
    neighbors[v] = list;
    neighbor_count[v] = static_cast<int>(count);
    used += count;
  }
  assert(used < capacity);
  for (int v = 1; v <= nvars; ++v) neighbor_mark[v] = 0;
  neighbor_stamp = 0;
  if (int* trimmed = static_cast<int*>(std::realloc(neighbor_pool, static_cast<std::size_t>(used + 1) * sizeof(int)))) {
    for (int v = 1; v <= nvars; ++v)
      if (neighbors[v] != nullptr) neighbors[v] = trimmed + (neighbors[v] - neighbor_pool);
    neighbor_pool = trimmed;
  }
  if (!any_produced) return;

  // The clauses as read, for the variables whose neighbours are produced.
  clause_vars_as_read = allocate<int>(literal_capacity);
  for (int c = 0; c < nclauses; ++c) {
    int* out = clause_vars_as_read + (clause_lits[c] - clause_pool);
    for (lit* l = clause_lits[c]; l->var_no != 0; ++l) *out++ = l->var_no;
    *out = 0;
  }
  produced_neighbors = allocate<int>(static_cast<long long>(nvars) + 10);
}

int Rambler::produce_neighbors(int v) {
  if (neighbor_stamp == INT_MAX) {
    for (int u = 1; u <= nvars; ++u) neighbor_mark[u] = 0;
    neighbor_stamp = 0;
  }
  const int stamp = ++neighbor_stamp;
  int count = 0;
  neighbor_mark[v] = stamp;
  for (occurrence* o = var_lits[v]; o->clause_no != no_clause; ++o) {
    for (const int* u = clause_vars_as_read + (clause_lits[o->clause_no] - clause_pool); *u != 0; ++u) {
      if (neighbor_mark[*u] == stamp) continue;
      neighbor_mark[*u] = stamp;
      produced_neighbors[count++] = *u;
    }
  }
  return count;
}

void Rambler::free_memory() {
  if (instance_borrowed) {
    // The read-only arrays are their reader's.
    var_lits = nullptr;
    var_occ = nullptr;
    occurrence_pool = nullptr;
    neighbors = nullptr;
    neighbor_count = nullptr;
    neighbor_pool = nullptr;
    input_weight = nullptr;
    unit_clauses = nullptr;
    clause_vars_as_read = nullptr;
    instance_borrowed = false;
  }
  void* arrays[] = {clause_lits, input_weight, unit_clauses, clause_pool, clause_weight,
                    pick_count, true_count, witness, hard_unsat, hard_unsat_pos, soft_unsat,
                    raised_hard, raised_soft, tie_buf, var_lits,
                    var_occ, occurrence_pool, neighbors, neighbor_count, neighbor_mark, neighbor_buf,
                    score, last_flip, cur_assign, best_assign, local_assign, good_vars,
                    good_mark, neighbor_pool, clause_vars_as_read, produced_neighbors, soft_rise};
  for (void* a : arrays) std::free(a);
  clause_lits = nullptr;
  var_lits = nullptr;
  neighbors = nullptr;
  clause_pool = nullptr;
  occurrence_pool = nullptr;
  neighbor_pool = nullptr;
  clause_vars_as_read = produced_neighbors = nullptr;
  input_weight = nullptr;
  unit_clauses = nullptr;
  clause_weight = pick_count = score = last_flip = nullptr;
  true_count = witness = hard_unsat = hard_unsat_pos = soft_unsat = soft_unsat_pos = nullptr;
  raised_hard = raised_soft = tie_buf = nullptr;
  var_occ = neighbor_count = neighbor_mark = neighbor_buf = nullptr;
  cur_assign = good_vars = good_mark = nullptr;
  best_assign = local_assign = nullptr;
  soft_rise = nullptr;
}
