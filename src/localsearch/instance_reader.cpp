// Reading an instance into the Rambler: both input formats (the "p wcnf"
// header form and the header-less form with "h" hard clauses), plain or
// compressed, validated completely before anything is stored; the memory of
// the engine; occurrence lists and the neighbour relation.
//
// The decompressed file is read into one buffer and scanned twice: the first
// pass checks every line and counts what the arrays need, the second fills
// them. Malformed input is reported as "FILE:LINE: WHAT".
//
// What is accepted beyond the plain forms: blank lines and leading blanks
// anywhere, CR line ends, fewer clause lines than the header declares (the
// arrays are sized by the lines present), weights above the header's top
// weight (hard clauses), soft clauses of weight 0 (dropped, not counted).
// Each clause ends on its own line with its 0, and nothing may follow that 0.
// Lines before the header are skipped, but not a clause of the header-less
// form: a header after clauses is refused, and so is a second header. Soft
// weights may sum to at most 2^63 - 1, so that every cost fits in a signed
// 64-bit integer.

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
#include "signals.h"  // stop_signal_set

namespace {

// Largest variable index the arrays (sized count + 10) can hold, and the
// largest clause count a header may declare.
constexpr long long max_variable = INT_MAX - 16;
constexpr long long max_declared_clauses = INT_MAX - 16;
// Soft weights may sum up to this: every cost fits.
constexpr long long max_soft_sum = LLONG_MAX;
// Header values quoted in a message are cut to this many characters.
constexpr std::size_t quoted_value_length = 24;
// Lines between two looks at the stop flag.
constexpr long long lines_per_poll = 4096;
constexpr std::size_t read_chunk = 1 << 20;    // most bytes asked for at once
constexpr std::size_t first_buffer = 1 << 16;  // start size of a decompression buffer

namespace message {
const char* const header = "malformed header, expected \"p wcnf NVARS NCLAUSES [TOP]\" or \"p cnf NVARS NCLAUSES\"";
const char* const bad_weight = "weight is not an integer";
const char* const weight_range = "weight out of range 0..2^63-1";
const char* const bad_literal = "literal is not an integer";
const char* const literal_range = "literal out of 32-bit range";
const char* const variable_range = "variable %lld out of range 1..%lld";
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
const char* const soft_sum = "sum of soft weights overflows 64 bits";
const char* const read_failed = "read error: %s";
}  // namespace message

template <class T>
T* allocate(long long count) {
  void* p = std::calloc(static_cast<std::size_t>(count), sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

inline bool is_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f';
}
inline bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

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
  return overflow ? Number::out_of_range : Number::ok;
}

inline void skip_blanks(const char*& p, const char* end) {
  while (p < end && is_blank(*p)) ++p;
}

class InstanceParser {
 public:
  InstanceParser(const char* path, const char* data, std::size_t size, StopState& stop)
      : path_(path), data_(data), end_(data + size), stop_(stop) {}

  // Pass one: checks everything and counts. Returns malformed or stopped on failure.
  Rambler::ReadStatus check(std::string& error);
  // Pass two: fills `r`, whose arrays are allocated from the counts of pass one.
  Rambler::ReadStatus fill(Rambler& r);
  // The top weight of the header-less form: above every soft weight, and
  // the sum of them plus one where that fits.
  long long header_less_top() const;

  bool old_format = false;
  long long header_vars = 0;
  long long header_clauses = 0;
  long long header_top = -1;
  bool weights_in_file = true;
  long long clause_lines = 0;
  long long literal_tokens = 0;
  long long max_var = 0;
  long long soft_sum = 0;
  long long max_soft_weight = 0;

 private:
  using MessageText = char[160];

  bool fail(std::string& error, long long line, const char* what);
  bool parse_header(const char* p, const char* eol, std::string& what);
  // The weight at q, or the "h" of a hard clause in the header-less form;
  // leaves q after it. Returns the fault's message, or null.
  const char* read_weight(const char*& q, const char* eol, bool header_less, bool& hard, long long& weight) const;
  // The literals from q to the terminating 0, which ends the line; their
  // variables are at most `limit`. Adds their number to `count` and raises
  // `largest` to the largest variable. Returns the fault's message (formatted
  // into `text` where it quotes a value), or null.
  const char* check_literals(const char* q, const char* eol, long long limit, long long& count,
                             long long& largest, MessageText& text) const;
  // True when the line is a well-formed clause of the header-less form.
  bool is_header_less_clause(const char* q, const char* eol) const;
  template <bool Filling>
  Rambler::ReadStatus scan(Rambler* r, std::string* error);

  const char* path_;
  const char* data_;
  const char* end_;
  StopState& stop_;
  const char* body_ = nullptr;   // first line after the header (or the first line)
  long long body_line_ = 1;      // its 1-based number
  long long header_line_ = 0;    // the header's line number; 0 without one
  long long pool_used_ = 0;      // records of clause_pool handed out
};

bool InstanceParser::fail(std::string& error, long long line, const char* what) {
  error = std::string(path_) + ":" + std::to_string(line) + ": " + what;
  return false;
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
  header_vars = static_cast<long long>(fields[0].magnitude);
  header_clauses = static_cast<long long>(fields[1].magnitude);
  if (count == 3) {
    header_top = static_cast<long long>(fields[2].magnitude);
  } else {
    header_top = -1;
    if (cnf) weights_in_file = false;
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
  } else if (header_less || weights_in_file) {
    bool negative;
    unsigned long long magnitude;
    Number n = read_integer(q, eol, negative, magnitude);
    if (n == Number::not_integer) return message::bad_weight;
    if (n == Number::out_of_range || negative || magnitude > static_cast<unsigned long long>(LLONG_MAX))
      return message::weight_range;
    weight = static_cast<long long>(magnitude);
    if (!header_less && header_top > 0 && weight >= header_top) hard = true;
  }
  return nullptr;
}

inline const char* InstanceParser::check_literals(const char* q, const char* eol, long long limit, long long& count,
                                           long long& largest, MessageText& text) const {
  for (;;) {
    skip_blanks(q, eol);
    if (q == eol) return message::no_terminator;
    bool negative;
    unsigned long long magnitude;
    Number n = read_integer(q, eol, negative, magnitude);
    if (n == Number::not_integer) return message::bad_literal;
    if (n == Number::out_of_range || magnitude > (negative ? 2147483648ULL : 2147483647ULL))
      return message::literal_range;
    if (magnitude == 0) break;
    long long v = static_cast<long long>(magnitude);
    if (v > limit) {
      std::snprintf(text, sizeof text, message::variable_range, v, limit);
      return text;
    }
    if (v > largest) largest = v;
    ++count;
  }
  skip_blanks(q, eol);
  return q == eol ? nullptr : message::after_terminator;
}

bool InstanceParser::is_header_less_clause(const char* q, const char* eol) const {
  skip_blanks(q, eol);
  if (q == eol) return false;
  bool hard;
  long long weight, count = 0, largest = 0;
  MessageText text;
  return read_weight(q, eol, true, hard, weight) == nullptr &&
         check_literals(q, eol, max_variable, count, largest, text) == nullptr;
}

long long InstanceParser::header_less_top() const {
  if (soft_sum < LLONG_MAX) return soft_sum + 1;
  // The sum takes the whole range: LLONG_MAX is above every soft weight
  // unless one soft clause holds it all; then nothing else is soft, and any
  // other value tells the hard clauses apart.
  return max_soft_weight < LLONG_MAX ? LLONG_MAX : LLONG_MAX - 1;
}

Rambler::ReadStatus InstanceParser::check(std::string& error) {
  // The first line that begins with 'p' is the header; without one the file
  // is in the header-less format. The lines before the header are skipped,
  // but a header after a clause of the header-less form would drop that
  // clause, so it is refused.
  long long line = 1;
  long long first_clause_line = 0;
  for (const char* p = data_; p < end_; ++line) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', end_ - p));
    if (eol == nullptr) eol = end_;
    if (*p == 'p') {
      if (first_clause_line > 0) {
        MessageText text;
        std::snprintf(text, sizeof text, message::header_after_clauses, first_clause_line);
        fail(error, line, text);
        return Rambler::ReadStatus::malformed;
      }
      old_format = true;
      std::string what;
      if (!parse_header(p, eol, what)) {
        fail(error, line, what.c_str());
        return Rambler::ReadStatus::malformed;
      }
      header_line_ = line;
      body_ = eol < end_ ? eol + 1 : end_;
      body_line_ = line + 1;
      break;
    }
    if (first_clause_line == 0 && is_header_less_clause(p, eol)) first_clause_line = line;
    p = eol + 1;
  }
  if (!old_format) {
    body_ = data_;
    body_line_ = 1;
  }
  return scan<false>(nullptr, &error);
}

Rambler::ReadStatus InstanceParser::fill(Rambler& r) { return scan<true>(&r, nullptr); }

template <bool Filling>
Rambler::ReadStatus InstanceParser::scan(Rambler* r, std::string* error) {
  using Status = Rambler::ReadStatus;
  MessageText text;
  long long line = body_line_;
  long long serial = 0;  // clause lines seen
  long long nvars = old_format ? header_vars : max_var;
  for (const char* p = body_; p < end_; ++line) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', end_ - p));
    if (eol == nullptr) eol = end_;
    const char* q = p;
    p = eol + 1;
    if (line % lines_per_poll == 0 && stop_.poll()) return Status::stopped;
    skip_blanks(q, eol);
    if (q == eol || *q == 'c') continue;

    long long at = line;
    auto malformed = [&](const char* what) {
      if (!Filling) fail(*error, at, what);
      return Status::malformed;
    };
    if (!Filling && old_format && *q == 'p') {
      std::snprintf(text, sizeof text, message::second_header, header_line_);
      return malformed(text);
    }
    ++serial;
    if (!Filling && old_format && serial > header_clauses) {
      std::snprintf(text, sizeof text, message::too_many_clauses, header_clauses);
      return malformed(text);
    }

    bool hard;
    long long weight;
    if (const char* what = read_weight(q, eol, !old_format, hard, weight)) return malformed(what);
    bool dropped = !hard && weight == 0;

    if (!Filling) {
      if (!hard && weight > 0) {
        if (soft_sum > max_soft_sum - weight) return malformed(message::soft_sum);
        soft_sum += weight;
        if (weight > max_soft_weight) max_soft_weight = weight;
      }
      const long long limit = old_format ? header_vars : max_variable;
      if (const char* what = check_literals(q, eol, limit, literal_tokens, max_var, text)) return malformed(what);
      ++clause_lines;
      continue;
    }

    // Second pass: the line is known to be well formed.
    if (dropped) continue;
    if (hard) {
      ++r->nhard;
    } else {
      ++r->nsoft;
      r->soft_weight_sum += weight;
      if (r->nsoft == 1)
        r->cost_unit = weight;
      else if (weight != r->cost_unit)
        r->weighted = 1;
    }
    int len = 0;
    bool tautology = false;
    int* mark = r->neighbor_mark;  // signed clause serial per variable: + positive, - negative
    int stamp = static_cast<int>(serial);
    for (;;) {
      skip_blanks(q, eol);
      bool negative;
      unsigned long long magnitude;
      Number n = read_integer(q, eol, negative, magnitude);
      assert(n == Number::ok);
      (void)n;
      if (magnitude == 0) break;
      int v = static_cast<int>(magnitude);
      assert(v <= nvars);
      int signed_stamp = negative ? -stamp : stamp;
      if (mark[v] == signed_stamp) continue;  // repeated literal
      if (mark[v] == -signed_stamp) {
        tautology = true;
        break;
      }
      mark[v] = signed_stamp;
      r->neighbor_buf[len++] = negative ? -v : v;
    }
    if (tautology) continue;

    int c = r->nclauses++;
    lit* records = r->clause_pool + pool_used_;
    pool_used_ += len + 1;
    assert(pool_used_ <= r->literal_capacity);
    r->clause_lits[c] = records;
    for (int i = 0; i < len; ++i) {
      int x = r->neighbor_buf[i];
      int v = x > 0 ? x : -x;
      records[i] = lit{static_cast<unsigned>(v), x > 0};
      ++r->var_occ[v];
    }
    records[len] = lit{0u, 0u};
    r->input_weight[c] = hard ? r->top_weight : weight;
    if (len == 1) ++r->unit_count;
    if (len > r->max_clause_len) r->max_clause_len = len;
    if (len < r->min_clause_len) r->min_clause_len = len;
  }
  (void)nvars;
  if (Filling) r->clause_lits[r->nclauses] = r->clause_pool + pool_used_;
  return Status::ok;
}

}  // namespace

namespace {

// Reads the whole decompressed input into one malloc'ed buffer.
Rambler::ReadStatus read_whole_file(const char* path, char*& data, std::size_t& size, std::string& error,
                                    StopState& stop) {
  drift::CompressedInput in;
  // A wait for input that may last is cut short by the program's stop signals.
  if (stop.signal() != nullptr) in.stop_on(stop.signal(), stop_signal_set());
  if (!in.open(path, error)) return in.stopped() ? Rambler::ReadStatus::stopped : Rambler::ReadStatus::cannot_open;
  // A plain file is read into a buffer of its size (plus one byte to see the
  // end); decompressed input into a buffer that doubles when full.
  std::size_t capacity = in.plain_size() > 0 ? in.plain_size() + 1 : first_buffer;
  data = static_cast<char*>(std::malloc(capacity));
  if (data == nullptr) throw std::bad_alloc();
  size = 0;
  for (;;) {
    if (stop.poll()) return Rambler::ReadStatus::stopped;
    if (size == capacity) {
      capacity *= 2;
      char* grown = static_cast<char*>(std::realloc(data, capacity));
      if (grown == nullptr) throw std::bad_alloc();
      data = grown;
    }
    long n = in.read(data + size, std::min(read_chunk, capacity - size));
    if (n < 0 && in.stopped()) return Rambler::ReadStatus::stopped;
    if (n < 0) {
      long long line = 1;
      for (std::size_t i = 0; i < size; ++i) line += data[i] == '\n';
      char text[256];
      std::snprintf(text, sizeof text, message::read_failed, in.last_error().c_str());
      error = std::string(path) + ":" + std::to_string(line) + ": " + text;
      return Rambler::ReadStatus::malformed;
    }
    if (n == 0) return Rambler::ReadStatus::ok;
    size += static_cast<std::size_t>(n);
  }
}

}  // namespace

Rambler::ReadStatus Rambler::read_instance(const char* path, std::string& error) {
  char* data = nullptr;
  std::size_t size = 0;
  ReadStatus status;
  try {
    status = read_whole_file(path, data, size, error, stop);
    if (status == ReadStatus::ok) status = read_instance_text(data, size, path, error);
  } catch (...) {
    std::free(data);
    throw;
  }
  std::free(data);
  return status;
}

Rambler::ReadStatus Rambler::read_instance_text(const char* data, std::size_t size, const char* path,
                                                std::string& error) {
  InstanceParser parser(path, data, size, stop);
  ReadStatus status = parser.check(error);
  if (status == ReadStatus::ok) {
    nvars = static_cast<int>(parser.old_format ? parser.header_vars : parser.max_var);
    weights_in_file = parser.weights_in_file ? 1 : 0;
    top_weight = parser.old_format ? parser.header_top : parser.header_less_top();
    allocate_memory(nvars, parser.clause_lines, parser.literal_tokens);
    status = parser.fill(*this);
  }
  if (status != ReadStatus::ok) return status;

  // The lists of hard and of soft clauses, sized by the clause lines of
  // each kind.
  hard_capacity = static_cast<long long>(nhard) + 1;
  soft_capacity = static_cast<long long>(nsoft) + 1;
  allocate_falsified_lists();

  // All soft weights equal: count each soft clause as 1 inside and report
  // costs times the common weight.
  if (weighted == 0) {
    soft_weight_sum = 0;
    for (int c = 0; c < nclauses; ++c) {
      if (input_weight[c] == top_weight) continue;
      input_weight[c] = 1;
      ++soft_weight_sum;
    }
  } else {
    cost_unit = 1;
  }
  if (nsoft == 0) cost_unit = 1;
  // The unit clauses in clause order, in an array of their number; the
  // empty clauses.
  unit_clauses = allocate<int>(unit_count + 1);
  for (int c = 0, k = 0; c < nclauses; ++c) {
    const int length = clause_length(c);
    if (length == 1) unit_clauses[k++] = c;
    if (length != 0) continue;
    if (input_weight[c] == top_weight)
      ++empty_hard_count;
    else
      cost_floor += input_weight[c];
  }

  // Occurrence lists, ordered by clause index.
  occurrence* next = occurrence_pool;
  for (int v = 1; v <= nvars; ++v) {
    var_lits[v] = next;
    next += var_occ[v] + 1;
    var_lits[v][var_occ[v]] = occurrence{no_clause, 0u};
  }
  for (int v = 1; v <= nvars; ++v) neighbor_mark[v] = 0;  // counts fill positions for a moment
  for (int c = 0; c < nclauses; ++c) {
    if (c % lines_per_poll == 0 && stop.poll()) return ReadStatus::stopped;
    for (lit* l = clause_lits[c]; l->var_no != 0; ++l)
      var_lits[l->var_no][neighbor_mark[l->var_no]++] = occurrence{static_cast<unsigned>(c), l->sense};
  }

  build_neighbor_relation();
  if (stop.poll()) return ReadStatus::stopped;
  best_feasible = 0;
  best_cost = soft_weight_sum < LLONG_MAX ? soft_weight_sum + 1 : LLONG_MAX;  // no cost is above it
  return ReadStatus::ok;
}

void Rambler::allocate_memory(int variables, long long clause_lines, long long literal_tokens) {
  long long nv = static_cast<long long>(variables) + 10;
  long long nc = clause_lines + 10;
  clause_capacity = nc;
  literal_capacity = literal_tokens + clause_lines + 1;

  clause_lits = allocate<lit*>(nc);
  input_weight = allocate<long long>(nc);
  clause_pool = allocate<lit>(literal_capacity);
  allocate_clause_state(nc);

  var_lits = allocate<occurrence*>(nv);
  var_occ = allocate<int>(nv);
  occurrence_pool = allocate<occurrence>(literal_tokens + nv);
  neighbors = allocate<int*>(nv);
  neighbor_count = allocate<int>(nv);
  allocate_variable_state(nv);

  nhard = nsoft = unit_count = 0;
  nclauses = 0;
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
