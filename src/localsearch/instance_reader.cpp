// Reading an instance: both input formats (the "p wcnf" header form and the
// header-less form with "h" hard clauses), plain or compressed, parsed as it
// arrives, each clause handed to an InstanceBuilder as its line ends.
//
// The input is read in pieces of read_chunk bytes and parsed in one pass, a
// line as soon as it is complete (a line longer than a piece is parsed up to
// its last complete number), so the first malformed line is reported as soon
// as it has come, whatever follows, and the input's text is never held
// whole. The clauses go into the builder's arrays, which grow with what is
// read; a count the header declares is checked, never allocated. Malformed
// input is reported as "FILE:LINE: WHAT", and nothing of it is kept.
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
// InstanceBuilder::max_listed_variables, else up to the largest variable
// used; a variable index may be at most max_unused_variables above the
// number of literals read (EngineSetup::max_unused_variables), so that memory
// follows what is read.

#include "instance_reader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "instance_builder.h"
#include "rambler.h"

namespace {

// Largest variable index, and the largest clause count a header may
// declare (or a header-less file hold): the builder's.
constexpr long long max_variable = InstanceBuilder::max_variable;
constexpr long long max_declared_clauses = InstanceBuilder::max_clauses;
// Header values quoted in a message are cut to this many characters.
constexpr std::size_t quoted_value_length = 24;
// Lines between two looks at the stop flag.
constexpr long long lines_per_poll = 4096;
constexpr std::size_t read_chunk = 1 << 20;  // bytes read and parsed at once
// A number of more digits (leading zeros too) is out of range; it bounds
// the unfinished number kept between two pieces of a long line.
constexpr std::size_t max_number_length = 64;
constexpr std::size_t max_header_length = 4096;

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
const char* const too_few_clauses = "fewer clause lines than the header declares (%lld), only %lld";
const char* const too_many_header_less = "more than %lld clause lines";
const char* const soft_sum = InstanceBuilder::soft_sum_message;
const char* const read_failed = "read error: %s";
}  // namespace message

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

// The parser of one input, fed the input's bytes in pieces; it hands each
// clause to `builder`.
class InstanceParser {
 public:
  using Status = Rambler::ReadStatus;

  InstanceParser(const char* path, StopState& stop, InstanceBuilder& builder)
      : path_(path), stop_(stop), builder_(builder) {}

  // Parses the lines of [data, data + size) and, of a last line without its
  // end, everything up to its last complete number; `consumed` receives the
  // bytes parsed, the rest (at most max_number_length bytes) must come
  // again at the start of the next piece. At the end of the input
  // (`at_end`) everything is parsed.
  Status parse(const char* data, std::size_t size, bool at_end, std::size_t& consumed);
  // After the end of the input: the checks of the whole instance.
  Status finish();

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
  Status add_soft_weight(long long weight);
  void start_clause_line();

  const char* path_;
  StopState& stop_;
  InstanceBuilder& builder_;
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
  // The line of the largest variable as it was before the line (a line that
  // proves no clause counts nothing).
  long long max_var_line_before_ = 0;
  MessageText text_;

  // The first line before the format is known that is no clause, and why.
  long long junk_line_ = 0;
  std::string junk_what_;
  std::string line_what_;  // why the current line is no clause
  long long first_clause_line_ = 0;

  // What was read.
  long long clause_lines_ = 0;
  long long max_var_line_ = 0;  // the line of the largest variable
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
  return builder_.add_soft_weight(weight) ? Status::ok : fail(line_, message::soft_sum);
}

void InstanceParser::start_clause_line() {
  expect_weight_ = format_ != Format::with_header || weights_in_file_;
  terminated_ = false;
  hard_ = false;
  weight_ = 1;
  builder_.begin_clause();
  max_var_line_before_ = max_var_line_;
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
    if (v > builder_.max_var()) max_var_line_ = line_;
    builder_.add_literal(static_cast<unsigned>(v), !negative);
  }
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
  builder_.end_clause(hard_, weight_);
  return Status::ok;
}

InstanceParser::Status InstanceParser::end_header_line() {
  std::string what;
  if (!parse_header(header_text_.data(), header_text_.data() + header_text_.size(), what))
    return fail(line_, what.c_str());
  format_ = Format::with_header;
  header_line_ = line_;
  header_text_.clear();
  builder_.set_header(header_vars_, header_top_, weights_in_file_);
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
          builder_.abandon_clause();
          max_var_line_ = max_var_line_before_;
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
  if (builder_.finish() != Status::ok) return fail(max_var_line_, builder_.error().c_str());
  return Status::ok;
}

}  // namespace

Rambler::ReadStatus InstanceFile::parse(const char* path, StopState& stop, InstanceBuilder& builder,
                                        std::string& error) {
  using ReadStatus = Rambler::ReadStatus;
  drift::CompressedInput& in = in_;
  // A wait for input that may last is cut short by the caller's stop signals.
  if (stop.signal() != nullptr) in.stop_on(stop.signal(), stop.signal_set());
  if (!in.open(path, error)) return in.stopped() ? ReadStatus::stopped : ReadStatus::cannot_open;
  InstanceParser parser(path, stop, builder);
  // The piece being parsed: what was left of the last one, then new bytes.
  std::vector<char>& buffer = buffer_;
  buffer.resize(read_chunk + max_number_length);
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
    ReadStatus status = parser.parse(buffer.data(), size, n == 0, consumed);
    if (status == ReadStatus::ok && n == 0) status = parser.finish();
    if (status != ReadStatus::ok) {
      error = parser.error;
      return status;
    }
    if (n == 0) return ReadStatus::ok;
    kept = size - consumed;
    std::memmove(buffer.data(), buffer.data() + consumed, kept);
  }
}

Rambler::ReadStatus parse_instance_text(const char* data, std::size_t size, const char* name, StopState& stop,
                                        InstanceBuilder& builder, std::string& error) {
  InstanceParser parser(name, stop, builder);
  std::size_t consumed = 0;
  Rambler::ReadStatus status = parser.parse(data, size, true, consumed);
  if (status == Rambler::ReadStatus::ok) status = parser.finish();
  if (status != Rambler::ReadStatus::ok) error = parser.error;
  return status;
}

Rambler::ReadStatus Rambler::read_instance(const char* path, std::string& error) {
  InstanceBuilder builder(stop, setup_.max_unused_variables);
  InstanceFile file;
  const ReadStatus status = file.parse(path, stop, builder, error);
  return status == ReadStatus::ok ? builder.build(*this) : status;
}

Rambler::ReadStatus Rambler::read_instance_text(const char* text, std::size_t size, const char* name,
                                                std::string& error) {
  InstanceBuilder builder(stop, setup_.max_unused_variables);
  const ReadStatus status = parse_instance_text(text, size, name, stop, builder, error);
  return status == ReadStatus::ok ? builder.build(*this) : status;
}
