// Fuzz target of the instance reader. The first input byte picks how the
// rest reaches the reader: as a plain file (ten values of sixteen, as plain
// text is where the parser's cases are), compressed here into a .gz, .xz or
// .bz2 file, or written unchanged under one of those names (so that the
// decompressors see damaged streams). Whatever the reader answers, what it
// stored must be consistent; a malformed input must be named by its line.
// No input is skipped for its numbers: the reader's memory follows what it
// reads (a header's counts are checks, a variable far above the literals
// read is refused), so a huge declared count or literal costs nothing.
//
// Built as a libFuzzer target with -DDRIFT_FUZZ=ON, and as a replay program
// (replay_main.cpp) that the tests run over the corpus and the regressions.
#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../localsearch/inspector.h"
#include "rambler.h"

namespace {

enum Mode { plain, gzip_made, xz_made, bzip2_made, gzip_raw, xz_raw, bzip2_raw };
constexpr int plain_codes = 10;  // first-byte values (of 16) that mean plain
const char* const suffix[] = {"", ".gz", ".xz", ".bz2", ".gz", ".xz", ".bz2"};

Mode mode_of(uint8_t code) {
  int m = code % 16;
  return m < plain_codes ? plain : static_cast<Mode>(m - plain_codes + 1);
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "reader fuzz: %s\n", what);
  std::abort();
}

std::string gzip_bytes(const std::string& text) {
  z_stream s{};
  if (deflateInit2(&s, 1, Z_DEFLATED, 16 + 9, 1, Z_DEFAULT_STRATEGY) != Z_OK) fault("deflateInit2");
  std::string out(deflateBound(&s, text.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) fault("deflate");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Small dictionaries keep the codecs cheap: inputs are a few kilobytes.
std::string xz_bytes(const std::string& text) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 0)) fault("lzma_lzma_preset");
  options.dict_size = LZMA_DICT_SIZE_MIN;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t used = 0;
  if (lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                text.size(), reinterpret_cast<uint8_t*>(&out[0]), &used, out.size()) != LZMA_OK)
    fault("lzma_stream_buffer_encode");
  out.resize(used);
  return out;
}

std::string bzip2_bytes(const std::string& text) {
  unsigned size = static_cast<unsigned>(text.size() + text.size() / 100 + 700);
  std::string out(size, '\0');
  if (BZ2_bzBuffToBuffCompress(&out[0], &size, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()),
                               1, 0, 0) != BZ_OK)
    fault("BZ2_bzBuffToBuffCompress");
  out.resize(size);
  return out;
}

// The directory of the input files, made on first use; it goes, with the
// files, when the program ends.
class WorkDirectory {
 public:
  WorkDirectory() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base != nullptr ? base : "/tmp") + "/drift-reader-fuzz-XXXXXX";
    if (mkdtemp(&path_[0]) == nullptr) fault("mkdtemp");
  }
  ~WorkDirectory() {
    for (const char* s : suffix) unlink((path_ + "/instance.wcnf" + s).c_str());
    rmdir(path_.c_str());
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& work_directory() {
  static const WorkDirectory dir;
  return dir.path();
}

// Everything the reader stored, checked against itself.
void check_consistent(const Rambler& r) {
  if (Inspect::nvars(r) < 0 || Inspect::nclauses(r) < 0 || Inspect::nclauses(r) > Inspect::clause_capacity(r))
    fault("counts");
  // The assignment lists every variable used, and no more than 2^24 unused ones.
  if (Inspect::listed_vars(r) < Inspect::nvars(r) ||
      (Inspect::listed_vars(r) > Inspect::nvars(r) && Inspect::listed_vars(r) > (1 << 24)))
    fault("listed variables");
  long long literals = 0, soft_sum = 0;
  int units = 0, longest = 0;
  for (int c = 0; c < Inspect::nclauses(r); ++c) {
    const lit* l = Inspect::clause_lits(r)[c];
    int len = 0;
    for (; l->var_no != 0; ++l, ++len) {
      if (l->var_no < 1 || l->var_no > Inspect::nvars(r)) fault("variable out of range");
      for (const lit* m = Inspect::clause_lits(r)[c]; m != l; ++m)
        if (m->var_no == l->var_no) fault("variable twice in a clause");
    }
    if (l + 1 != Inspect::clause_lits(r)[c + 1]) fault("clause sentinel");
    if (len != r.clause_length(c)) fault("clause length");
    literals += len;
    units += len == 1;
    if (len > longest) longest = len;
    if (Inspect::input_weight(r)[c] != Inspect::top_weight(r)) {
      if (Inspect::input_weight(r)[c] < 1) fault("soft weight below 1");
      soft_sum += Inspect::input_weight(r)[c];
    }
  }
  if (units != Inspect::unit_count(r)) fault("unit count");
  if (longest != Inspect::max_clause_len(r)) fault("longest clause");
  // A dropped tautology's weight stays in the sum of a weighted instance.
  if (Inspect::weighted(r) ? soft_sum > Inspect::soft_weight_sum(r) : soft_sum != Inspect::soft_weight_sum(r))
    fault("soft weight sum");
  if (Inspect::best_cost(r) != (Inspect::soft_weight_sum(r) < LLONG_MAX ? Inspect::soft_weight_sum(r) + 1 : LLONG_MAX))
    fault("initial best cost");
  long long occurrences = 0;
  for (int v = 1; v <= Inspect::nvars(r); ++v) {
    const occurrence* o = Inspect::var_lits(r)[v];
    int previous = -1;
    for (int k = 0; k < Inspect::var_occ(r)[v]; ++k, ++o) {
      if (static_cast<int>(o->clause_no) < previous || static_cast<int>(o->clause_no) >= Inspect::nclauses(r))
        fault("occurrence record");
      bool found = false;
      for (const lit* l = Inspect::clause_lits(r)[o->clause_no]; l->var_no != 0; ++l)
        found |= static_cast<int>(l->var_no) == v && l->sense == o->sense;
      if (!found) fault("occurrence record");
      previous = o->clause_no;
    }
    if (o->clause_no != no_clause) fault("occurrence sentinel");
    occurrences += Inspect::var_occ(r)[v];
    for (int k = 0; k < Inspect::neighbor_count(r)[v]; ++k) {
      int u = Inspect::neighbors(r)[v][k];
      if (u < 1 || u > Inspect::nvars(r) || u == v) fault("neighbour");
    }
  }
  if (occurrences != literals) fault("occurrence count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Mode mode = mode_of(data[0]);
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string bytes;
  switch (mode) {
    case gzip_made: bytes = gzip_bytes(body); break;
    case xz_made: bytes = xz_bytes(body); break;
    case bzip2_made: bytes = bzip2_bytes(body); break;
    default: bytes = body;
  }
  const std::string path = work_directory() + "/instance.wcnf" + suffix[mode];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fault("cannot write the input file");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fault("short write");
  std::fclose(f);

  Rambler* r = new Rambler;
  std::string error;
  Rambler::ReadStatus status = r->read_instance(path.c_str(), error);
  switch (status) {
    case Rambler::ReadStatus::ok:
      check_consistent(*r);
      break;
    case Rambler::ReadStatus::malformed: {
      if (error.compare(0, path.size() + 1, path + ":") != 0) fault("error message does not name the file");
      // The line named is one of the input's (a read error of a damaged
      // stream names the line reached, at most one past the last).
      const long long line = std::atoll(error.c_str() + path.size() + 1);
      const long long lines = 1 + static_cast<long long>(std::count(bytes.begin(), bytes.end(), '\n')) +
                              static_cast<long long>(std::count(body.begin(), body.end(), '\n'));
      if (line < 1 || line > lines) fault("error message names no line of the input");
      break;
    }
    case Rambler::ReadStatus::cannot_open:
      fault("a written file cannot be opened");
    default:
      fault("unexpected read status");
  }
  r->free_memory();
  delete r;
  return 0;
}
