// The instance reader: what it stores for each input form, compressed twins,
// and the exact message for each kind of malformed input; the instance
// builder fed clauses directly against the same clauses as text.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fixture.h"
#include "instance_builder.h"

namespace {

using lstest::load;
using lstest::render;
using lstest::TempFile;
using Status = Rambler::ReadStatus;

// Checks the instance reader and the builder against tables of inputs, mostly by turning the
// stored instance into one line of text and comparing strings. Good inputs are loaded, rendered
// and then checked array by array; bad ones must yield the exact message with file and line.
// Further tests take the same instance in two ways, as old and new format, plain and compressed,
// from file and from memory, or as text and as clauses handed to the builder, and demand equal
// results. A loaded instance is released with free_memory once it has been checked.
struct ReadCase {
  const char* name;
  const char* text;
  const char* stored;  // render() of the result
};

// In the second row the header lists 3 variables but the largest one used is 2, hence nvars=2
// listed=3. Weight 10 equals the top weight, so that clause shows as h. The only soft weight is 4,
// so it becomes the cost unit: unit=4, the clause is stored with weight 1, and sum=1. Where soft
// weights differ, as 4 and 7 in the third row, they stay as they are and unit is 1.
const ReadCase read_cases[] = {
    {"cnf header: no weights, all soft", "p cnf 3 2\n1 -2 0\n2 3 0\n",
     "nvars=3 top=-1 weighted=0 sum=2 unit=1 hard=0 soft=2 | 1:1,-2 | 1:2,3"},
    {"hard and one soft weight, normalised", "p wcnf 3 2 10\n10 1 2 0\n4 -1 0\n",
     "nvars=2 listed=3 top=10 weighted=0 sum=1 unit=4 hard=1 soft=1 | h:1,2 | 1:-1"},
    {"different soft weights stay", "p wcnf 2 2 100\n4 1 0\n7 2 0\n",
     "nvars=2 top=100 weighted=1 sum=11 unit=1 hard=0 soft=2 | 4:1 | 7:2"},
    {"repeated literal dropped", "p wcnf 2 1 10\n5 1 1 -2 0\n",
     "nvars=2 top=10 weighted=0 sum=1 unit=5 hard=0 soft=1 | 1:1,-2"},
    {"tautology dropped but counted", "p wcnf 2 2 10\n5 1 -1 2 0\n5 2 0\n",
     "nvars=2 top=10 weighted=0 sum=1 unit=5 hard=0 soft=2 | 1:2"},
    {"tautology counts in the weight test", "p wcnf 2 2 10\n3 1 -1 0\n5 2 0\n",
     "nvars=2 top=10 weighted=1 sum=8 unit=1 hard=0 soft=2 | 5:2"},
    {"wcnf without top weight: all soft", "p wcnf 2 1\n3 1 2 0\n",
     "nvars=2 top=-1 weighted=0 sum=1 unit=3 hard=0 soft=1 | 1:1,2"},
    {"junk before the header, comments, blank lines",
     "hello\n0 1 2\np wcnf 2 2 9\nc a comment\n\n  \n9 1 2 0\nc x\n2 -2 0\n",
     "nvars=2 top=9 weighted=0 sum=1 unit=2 hard=1 soft=1 | h:1,2 | 1:-2"},
    {"weight above top is hard", "p wcnf 2 2 9\n12 1 0\n3 2 0\n",
     "nvars=2 top=9 weighted=0 sum=1 unit=3 hard=1 soft=1 | h:1 | 1:2"},
    {"weight 0 dropped and not in the weight test", "p wcnf 2 3 9\n0 1 0\n3 2 0\n3 -1 0\n",
     "nvars=2 top=9 weighted=0 sum=2 unit=3 hard=0 soft=2 | 1:2 | 1:-1"},
    {"empty clauses are kept", "p wcnf 2 3 9\n9 0\n4 0\n4 1 0\n",
     "nvars=1 listed=2 top=9 weighted=0 sum=2 unit=4 hard=1 soft=2 | h: | 1: | 1:1"},
    {"CRLF line ends", "p wcnf 2 2 9\r\n9 1 2 0\r\n3 -1 0\r\n",
     "nvars=2 top=9 weighted=0 sum=1 unit=3 hard=1 soft=1 | h:1,2 | 1:-1"},
    {"new format: top is soft sum + 1, nvars the largest variable",
     "c header-less\nh 1 -4 0\n3 -1 0\n5 2 4 0\n",
     "nvars=4 top=9 weighted=1 sum=8 unit=1 hard=1 soft=2 | h:1,-4 | 3:-1 | 5:2,4"},
    {"new format: weight 0 dropped, equal weights normalised", "h 1 2 0\n0 -1 0\n6 -2 0\n6 3 0\n",
     "nvars=3 top=13 weighted=0 sum=2 unit=6 hard=1 soft=2 | h:1,2 | 1:-2 | 1:3"},
    {"new format: extreme literal and weight",
     "9223372036854775806 -7 0\nh 7 0\n",
     "nvars=7 top=9223372036854775807 weighted=0 sum=1 unit=9223372036854775806 hard=1 soft=1 | 1:-7 | h:7"},
    // Soft weights summing to 2^63 - 1, the largest cost: the top weight of
    // the header-less form must still differ from every soft weight.
    {"new format: one soft weight of 2^63-1", "9223372036854775807 -1 0\nh 1 2 0\n",
     "nvars=2 top=9223372036854775806 weighted=0 sum=1 unit=9223372036854775807 hard=1 soft=1 | 1:-1 | h:1,2"},
    {"new format: soft weights summing to 2^63-1",
     "4611686018427387904 1 0\n4611686018427387903 2 0\nh -1 -2 0\n",
     "nvars=2 top=9223372036854775807 weighted=1 sum=9223372036854775807 unit=1 hard=1 soft=2 | "
     "4611686018427387904:1 | 4611686018427387903:2 | h:-1,-2"},
    {"old format: soft weights summing to 2^63-1 below the largest top",
     "p wcnf 2 3 9223372036854775807\n9223372036854775806 1 0\n1 2 0\n9223372036854775807 -1 -2 0\n",
     "nvars=2 top=9223372036854775807 weighted=1 sum=9223372036854775807 unit=1 hard=1 soft=2 | "
     "9223372036854775806:1 | 1:2 | h:-1,-2"},
    {"empty file", "", "nvars=0 top=1 weighted=0 sum=0 unit=1 hard=0 soft=0"},
    {"comments only", "c nothing\nc here\n", "nvars=0 top=1 weighted=0 sum=0 unit=1 hard=0 soft=0"},
};

TEST(Reader, StoresEachInputForm) {
  for (const ReadCase& c : read_cases) {
    SCOPED_TRACE(c.name);
    Rambler r;
    std::string error;
    // A failed load ends the test here, since render would walk arrays that were not built.
    ASSERT_EQ(load(r, c.text, &error), Status::ok) << error;
    EXPECT_EQ(render(r), c.stored);
    // The rendered line shows counts and clauses; this also checks the occurrence lists, units and
    // neighbours.
    lstest::expect_consistent_instance(r);
    EXPECT_EQ(Inspect::best_feasible(r), 0);
    // Above every cost, or the largest cost when the sum takes the whole range.
    EXPECT_EQ(Inspect::best_cost(r),
              Inspect::soft_weight_sum(r) < LLONG_MAX ? Inspect::soft_weight_sum(r) + 1 : LLONG_MAX);
    r.free_memory();
  }
}

TEST(Reader, UnitsOccurrencesNeighboursAndEmptyClauses) {
  Rambler r;
  // Clauses 0 to 5 in order: hard -1, soft 2 3 1, soft 2, an empty hard one, an empty soft one,
  // soft 3 -2. So clauses 0 and 2 are the units.
  ASSERT_EQ(load(r, "p wcnf 5 6 10\n10 -1 0\n3 2 3 1 0\n3 2 0\n10 0\n3 0\n3 3 -2 0\n"), Status::ok);
  ASSERT_EQ(Inspect::unit_count(r), 2);
  EXPECT_EQ(Inspect::unit_clauses(r)[0], 0);
  EXPECT_EQ(Inspect::clause_lits(r)[0][0].var_no, 1u);
  EXPECT_FALSE(Inspect::clause_lits(r)[0][0].sense);
  EXPECT_EQ(Inspect::unit_clauses(r)[1], 2);
  // Neighbours in first-encounter order; variables 4 and 5 occur nowhere.
  ASSERT_EQ(Inspect::neighbor_count(r)[2], 2);
  // Clause 1 brings 3 and then 1; the 3 met again in clause 5 must not be listed twice.
  EXPECT_EQ(Inspect::neighbors(r)[2][0], 3);
  EXPECT_EQ(Inspect::neighbors(r)[2][1], 1);
  EXPECT_EQ(Inspect::var_occ(r)[4], 0);
  EXPECT_EQ(Inspect::neighbor_count(r)[5], 0);
  // The two empty clauses pull the shortest length down to 0.
  EXPECT_EQ(Inspect::min_clause_len(r), 0);
  EXPECT_EQ(Inspect::empty_hard_count(r), 1);
  EXPECT_EQ(Inspect::cost_floor(r), 1);  // one empty soft clause, weight normalised to 1
  lstest::expect_consistent_instance(r);
  r.free_memory();
}

TEST(Reader, RandomInstancesAreStoredConsistently) {
  // One generator runs through the 20 rounds, so an instance depends on the rounds before it;
  // changing one shape changes the texts that follow.
  std::mt19937 gen(7);
  for (int i = 0; i < 20; ++i) {
    lstest::RandomInstance shape;
    shape.nvars = 5 + i;
    // The longest length cycles through 1 to 7; in rounds 0, 7 and 14 the clauses are all units.
    shape.max_len = 1 + i % 7;
    // Even rounds use soft weight 1 alone, odd ones weights from 1 to 9, to cover unweighted and
    // weighted instances.
    shape.max_weight = i % 2 ? 9 : 1;
    Rambler r;
    ASSERT_EQ(load(r, lstest::random_instance(shape, gen)), Status::ok);
    lstest::expect_consistent_instance(r);
    r.free_memory();
  }
}

// The old-format twin of the new-format text has top = soft sum + 1.
TEST(Reader, TwinsAndCompressedCopiesStoreTheSame) {
  const std::string text = "c twin\nh 1 -2 0\n4 2 3 0\n4 -3 0\n4 1 3 0\nh -1 -3 0\n";
  // The soft weights sum to 12, so the new format gets top weight 13, and this text gives its hard
  // clauses weight 13 to match.
  const std::string old_text = "p wcnf 3 5 13\n13 1 -2 0\n4 2 3 0\n4 -3 0\n4 1 3 0\n13 -1 -3 0\n";
  Rambler plain;
  ASSERT_EQ(load(plain, text), Status::ok);
  Rambler old;
  ASSERT_EQ(load(old, old_text), Status::ok);
  EXPECT_EQ(render(plain), render(old));
  for (const char* tool : {"gzip", "xz", "bzip2"}) {
    SCOPED_TRACE(tool);
    TempFile file(text);
    std::string ext = std::string(tool) == "gzip" ? ".gz" : std::string(tool) == "xz" ? ".xz" : ".bz2";
    // Written next to the plain file, so it goes away with the TempFile's directory.
    std::string compressed = file.path() + ext;
    // -c leaves the plain file in place. The status check makes a missing tool fail here rather
    // than show up as a reader error.
    ASSERT_EQ(std::system((std::string(tool) + " -c " + file.path() + " > " + compressed).c_str()), 0);
    Rambler r;
    std::string error;
    ASSERT_EQ(r.read_instance(compressed.c_str(), error), Status::ok) << error;
    EXPECT_EQ(render(r), render(plain));
    r.free_memory();
  }
  plain.free_memory();
  old.free_memory();
}

// The message starts at the colon after the file name, so a row holds under whatever path or
// source name the text is read.
struct BadCase {
  const char* text;
  const char* message;  // after "PATH"
};

#define HEADER_MESSAGE \
  ":1: malformed header, expected \"p wcnf NVARS NCLAUSES [TOP]\" or \"p cnf NVARS NCLAUSES\""

const BadCase bad_cases[] = {
    {"p wcnf 2 1 5\n5 1 2\n", ":2: clause not terminated by 0"},
    {"p wcnf 2 1 5\n5 1 3 0\n", ":2: variable 3 out of range 1..2"},
    {"p wcnf 2 1 5\n5 -3 0\n", ":2: variable 3 out of range 1..2"},
    {"p wcnf 2 1 5\nx 1 0\n", ":2: weight is not an integer"},
    {"p wcnf 2 1 5\n-3 1 0\n", ":2: weight out of range 0..2^63-1"},
    {"p wcnf 2 1 5\n5 1 2x 0\n", ":2: literal is not an integer"},
    {"p wcnf 2 1 5\n3 1 0\nc\n3 2 0\n", ":4: more clause lines than the header declares (1)"},
    {"c x\np wcnf 3 5 9\n9 1 0\n\n", ":2: fewer clause lines than the header declares (5), only 1"},
    {"p cnf 2 1\n", ":1: fewer clause lines than the header declares (1), only 0"},
    {"p wcnf 2 2 9223372036854775807\n9223372036854775806 1 0\n5 2 0\n",
     ":3: sum of soft weights overflows 64 bits"},
    {"p wcnf 2\n", HEADER_MESSAGE},
    {"p wcnf x 1 5\n", HEADER_MESSAGE},
    {"p wcnf 2 1 5 6\n", HEADER_MESSAGE},
    {"p maxsat 2 1 5\n", HEADER_MESSAGE},
    {"p wcnf 3000000000 1 5\n", ":1: variable count 3000000000 out of range 0..2147483631"},
    {"p cnf -1 2\n", ":1: variable count -1 out of range 0..2147483631"},
    {"p wcnf 2 2147483632 5\n", ":1: clause count 2147483632 out of range 0..2147483631"},
    {"p wcnf 2 1 0\n", ":1: top weight 0 out of range 1..2^63-1"},
    {"p wcnf 2 1 -5\n", ":1: top weight -5 out of range 1..2^63-1"},
    {"p wcnf 2 1 9223372036854775808\n", ":1: top weight 9223372036854775808 out of range 1..2^63-1"},
    {"p wcnf 2 1 18446744073709551616\n", ":1: top weight 18446744073709551616 out of range 1..2^63-1"},
    {"p wcnf 2 1 12345678901234567890123456789\n",
     ":1: top weight 123456789012345678901234... out of range 1..2^63-1"},
    // Nothing after a clause's 0, not even a comment; a clause does not go
    // on to the next line.
    {"p wcnf 2 3 100\n100 1 2 0\n5 -1 0 3 -2 0\n", ":3: text after the terminating 0 of the clause"},
    {"h 1 2 0\n5 -1 0 3 -2 0\n", ":2: text after the terminating 0 of the clause"},
    {"5 -1 0 junk\n", ":1: text after the terminating 0 of the clause"},
    {"p cnf 2 2\n1 2 0\n-1 0 c why\n", ":3: text after the terminating 0 of the clause"},
    {"p wcnf 2 1 5\n5 1 0 0\n", ":2: text after the terminating 0 of the clause"},
    {"p wcnf 2 1 5\n5 1\n2 0\n", ":2: clause not terminated by 0"},
    // A header must come first; text before it is skipped, a clause is not,
    // and a skipped line is malformed once a clause shows there is no header.
    {"h 1 2 0\np wcnf 2 2 100\n5 -1 0\n", ":2: header after clause lines (the first clause is on line 1)"},
    {"c x\nhello\n\n3 1 -2 0\nc y\np wcnf 2 2 100\n", ":2: weight is not an integer"},
    // A skipped line with bytes that are no text ends the reading at once.
    {"c x\nhello\n\x01\x02 1 0\np wcnf 1 1 2\n2 1 0\n", ":3: weight is not an integer"},
    {"hello\n", ":1: weight is not an integer"},
    {"p wcnf 2 2 100\n100 1 2 0\np wcnf 2 2 100\n", ":3: second header (the first is on line 1)"},
    {"c x\np cnf 2 2\n1 0\n  p cnf 2 2\n", ":4: second header (the first is on line 2)"},
    {"c x\n5 1 a 0\n", ":2: literal is not an integer"},
    {"5 1 4294967296 0\n", ":1: literal out of 32-bit range"},
    {"5 1 -2147483649 0\n", ":1: literal out of 32-bit range"},
    {"5 -2147483648 0\n", ":1: variable 2147483648 out of range 1..2147483631"},
    {"9223372036854775808 1 0\n", ":1: weight out of range 0..2^63-1"},
    {"h 1 0\n-1 2 0\n", ":2: weight out of range 0..2^63-1"},
    {"h 1 2\n", ":1: clause not terminated by 0"},
    {"hx 1 0\n", ":1: weight is not an integer"},
    {"9223372036854775807 1 0\n1 2 0\n", ":2: sum of soft weights overflows 64 bits"},
    {"5000000000000000000 1 0\n5000000000000000000 2 0\n", ":2: sum of soft weights overflows 64 bits"},
};

TEST(Reader, RejectsMalformedInputWithFileAndLine) {
  for (const BadCase& c : bad_cases) {
    SCOPED_TRACE(c.text);
    TempFile file(c.text);
    Rambler r;
    std::string error;
    // Not an ASSERT, so one accepted text does not keep the remaining rows from running; what it
    // stored is released first.
    if (r.read_instance(file.path().c_str(), error) != Status::malformed) {
      ADD_FAILURE() << "not refused as malformed";
      r.free_memory();
      continue;
    }
    EXPECT_EQ(error, file.path() + c.message);
    EXPECT_EQ(Inspect::clause_lits(r), nullptr) << "nothing is allocated for malformed input";
  }
}

// The file is read in pieces of a megabyte: lines longer than a piece,
// numbers cut at a piece's end and long comments, blanks and text before
// the header read as the same text in memory, plain and compressed; the
// faults of a long line are named as in memory.
TEST(Reader, LinesAcrossPiecesReadAsTextInMemory) {
  // One clause of 300000 literals, odd variables positive and even ones negative: about 2.1 MB on
  // a single line, so it runs over more than one piece.
  std::string long_clause = "5";
  for (int v = 1; v <= 300000; ++v) long_clause += " " + std::to_string(v % 2 ? v : -v);
  std::mt19937 gen(11);
  std::string many = "p wcnf 5000 200000 100\n";
  for (int c = 0; c < 200000; ++c) {
    // Every third clause is soft with weight 1 to 9, the others are hard. At some 20 bytes a
    // clause the text comes to about 4 MB, so piece ends fall inside ordinary short lines.
    many += std::to_string(c % 3 ? 100 : 1 + gen() % 9);
    for (int k = 0; k < 3; ++k) many += " " + std::to_string(static_cast<int>(1 + gen() % 5000) * (gen() % 2 ? 1 : -1));
    many += " 0\n";
  }
  // In turn: a clause line longer than a piece; a long comment and a long run of blanks before a
  // clause; junk longer than a piece before the header; many short lines.
  const std::string good[] = {
      "p wcnf 300000 2 1000000\n" + long_clause + " 0\n1000000 -1 0\n",
      "p wcnf 3 2 10\nc " + std::string(3 << 20, 'x') + "\n10 1 2 0\n" + std::string(2 << 20, ' ') + "3 -3 0\n",
      std::string(2 << 20, 'y') + "\nc junk before\np cnf 2 1\n1 -2 0\n",
      many,
  };
  for (const std::string& text : good) {
    SCOPED_TRACE(text.substr(0, 40));
    // The instance read from memory is the reference for both the file and its compressed copy.
    Rambler memory;
    std::string error;
    ASSERT_EQ(memory.read_instance_text(text.data(), text.size(), "text", error), Status::ok) << error;
    TempFile file(text);
    // -1 is gzip's fastest level, enough here since only a valid stream is needed, not a small
    // one.
    ASSERT_EQ(std::system(("gzip -1 -c " + file.path() + " > " + file.path() + ".gz").c_str()), 0);
    for (const std::string& path : {file.path(), file.path() + ".gz"}) {
      Rambler r;
      ASSERT_EQ(r.read_instance(path.c_str(), error), Status::ok) << error;
      EXPECT_EQ(render(r), render(memory));
      r.free_memory();
    }
    memory.free_memory();
  }
  // Each row is only the start of a text; the tail of the same index completes it and puts
  // megabytes of blanks or digits on the faulty line.
  const BadCase bad[] = {
      {"p wcnf 2 1 5\n5 ", ":2: literal is not an integer"},  // completed below
      {"p wcnf 2 1 5\n5 ", ":2: literal out of 32-bit range"},
      {"p wcnf 2 1 5\n5 1 0", ":2: text after the terminating 0 of the clause"},
  };
  // The second tail holds a literal of 2 MB of zeros and a final 1: it is refused as out of 32-bit
  // range, though its value is 1.
  const std::string tails[] = {std::string(3 << 20, ' ') + "1 x 0\n",
                               "1 " + std::string(2 << 20, '0') + "1 0\n",
                               std::string(3 << 20, ' ') + "2\n"};
  for (int i = 0; i < 3; ++i) {
    const std::string text = bad[i].text + tails[i];
    TempFile file(text);
    Rambler r;
    std::string error;
    ASSERT_EQ(r.read_instance(file.path().c_str(), error), Status::malformed);
    EXPECT_EQ(error, file.path() + bad[i].message);
    // The same Rambler is used again after a refusal. The source name given here takes the place
    // of the path in the message.
    ASSERT_EQ(r.read_instance_text(text.data(), text.size(), "text", error), Status::malformed);
    EXPECT_EQ(error, std::string("text") + bad[i].message);
  }
}

// None of these reads is expected to succeed, so one Rambler serves them all in turn.
TEST(Reader, UnopenableAndCorruptFiles) {
  Rambler r;
  std::string error;
  // The reason is the system's.
  EXPECT_EQ(r.read_instance("/nonexistent/instance.wcnf", error), Status::cannot_open);
  EXPECT_EQ(error, std::strerror(ENOENT));
  TempFile file("p wcnf 1 1 2\n2 1 0\n");
  // On Linux a directory can be opened for reading and the error comes only with the first read;
  // it must still count as cannot_open, not as malformed content.
  EXPECT_EQ(r.read_instance(file.dir().c_str(), error), Status::cannot_open);
  EXPECT_EQ(error, std::strerror(EISDIR));
  if (geteuid() != 0) {  // root reads any file
    ASSERT_EQ(chmod(file.path().c_str(), 0), 0);
    EXPECT_EQ(r.read_instance(file.path().c_str(), error), Status::cannot_open);
    EXPECT_EQ(error, std::strerror(EACCES));
  }
  // A gzip stream cut in the middle.
  std::string text = "p wcnf 300 300 1000\n";
  // The first clause is "2 1 -300 0". The changing numbers keep the compressed text above 300
  // bytes, so the cut below falls inside the stream.
  for (int i = 1; i <= 300; ++i) text += std::to_string(i % 7 + 1) + " " + std::to_string(i) + " -" + std::to_string(301 - i) + " 0\n";
  TempFile corrupt(text);
  std::string gz = corrupt.path() + ".gz";
  // The status of a pipeline is that of its last command, head, so it does not matter here if gzip
  // ends on a closed pipe.
  ASSERT_EQ(std::system(("gzip -c " + corrupt.path() + " | head -c 300 > " + gz).c_str()), 0);
  EXPECT_EQ(r.read_instance(gz.c_str(), error), Status::malformed);
  // Searching back from position 0 tests whether the message starts with the file name. The line
  // reached and the wording of the reason are left open.
  EXPECT_EQ(error.rfind(gz + ":", 0), 0u) << error;
  EXPECT_NE(error.find(": read error: "), std::string::npos) << error;
}

// Clauses handed to the builder directly make the instance that their text
// in the header-less form makes: the same clauses kept in the same order,
// the same counts, weights, top weight and cost unit, the same arrays.
struct GivenClause {
  bool hard;
  long long weight;  // of a soft clause
  std::vector<int> lits;
};

struct GivenCase {
  const char* name;
  std::vector<GivenClause> clauses;
  // Only the case with the far clause changes this, to 0.
  long long max_unused_variables = default_max_unused_variables;
};

std::string header_less_text(const std::vector<GivenClause>& clauses) {
  std::string text;
  for (const GivenClause& c : clauses) {
    // The weight of a hard clause is dropped; an empty hard clause becomes "h 0".
    text += c.hard ? std::string("h") : std::to_string(c.weight);
    for (int l : c.lits) text += " " + std::to_string(l);
    text += " 0\n";
  }
  return text;
}

// Compares what render leaves out as well, capacities and index arrays included. A failed ASSERT
// leaves only this function, so the calling test still goes on to free both instances.
void expect_same_instance(const Rambler& a, const Rambler& b) {
  EXPECT_EQ(render(a), render(b));
  EXPECT_EQ(Inspect::listed_vars(a), Inspect::listed_vars(b));
  EXPECT_EQ(Inspect::weights_in_file(a), Inspect::weights_in_file(b));
  EXPECT_EQ(Inspect::cost_floor(a), Inspect::cost_floor(b));
  EXPECT_EQ(Inspect::empty_hard_count(a), Inspect::empty_hard_count(b));
  EXPECT_EQ(Inspect::min_clause_len(a), Inspect::min_clause_len(b));
  EXPECT_EQ(Inspect::max_clause_len(a), Inspect::max_clause_len(b));
  EXPECT_EQ(Inspect::kept_literals(a), Inspect::kept_literals(b));
  EXPECT_EQ(Inspect::literal_capacity(a), Inspect::literal_capacity(b));
  EXPECT_EQ(Inspect::clause_capacity(a), Inspect::clause_capacity(b));
  EXPECT_EQ(Inspect::hard_capacity(a), Inspect::hard_capacity(b));
  EXPECT_EQ(Inspect::soft_capacity(a), Inspect::soft_capacity(b));
  EXPECT_EQ(Inspect::best_cost(a), Inspect::best_cost(b));
  ASSERT_EQ(Inspect::unit_count(a), Inspect::unit_count(b));
  for (int k = 0; k < Inspect::unit_count(a); ++k) EXPECT_EQ(Inspect::unit_clauses(a)[k], Inspect::unit_clauses(b)[k]);
  // Bounded by both counts, so that instances of different size, already reported above, are not
  // read past the smaller one.
  for (int v = 1; v <= Inspect::nvars(a) && v <= Inspect::nvars(b); ++v) {
    SCOPED_TRACE(testing::Message() << "variable " << v);
    ASSERT_EQ(Inspect::var_occ(a)[v], Inspect::var_occ(b)[v]);
    // The bound includes the entry after the last occurrence, the sentinel that ends the list.
    for (int k = 0; k <= Inspect::var_occ(a)[v]; ++k) {
      EXPECT_EQ(Inspect::var_lits(a)[v][k].clause_no, Inspect::var_lits(b)[v][k].clause_no);
      EXPECT_EQ(Inspect::var_lits(a)[v][k].sense, Inspect::var_lits(b)[v][k].sense);
    }
    // A null list means the neighbours are produced at each flip; both instances must have made
    // the same choice for the variable.
    ASSERT_EQ(Inspect::neighbors(a)[v] == nullptr, Inspect::neighbors(b)[v] == nullptr);
    ASSERT_EQ(Inspect::neighbor_count(a)[v], Inspect::neighbor_count(b)[v]);
    for (int k = 0; k < Inspect::neighbor_count(a)[v]; ++k)
      EXPECT_EQ(Inspect::neighbors(a)[v][k], Inspect::neighbors(b)[v][k]);
  }
}

// Gives `clauses` to a builder for `r`; the status of the building.
Status build_directly(Rambler& r, const std::vector<GivenClause>& clauses, std::string& error) {
  // The stop state and the limit come from r, so a configure meant to change them has to run
  // before this.
  InstanceBuilder builder(r.stop_state(), r.setup().max_unused_variables);
  for (const GivenClause& c : clauses)
    if (!builder.add_clause(c.lits.data(), c.lits.size(), c.hard, c.weight)) break;
  // Called after a refused clause too: the refusal then comes back as the status, and build, which
  // fills r, is not reached.
  Status status = builder.finish();
  error = builder.error();
  return status == Status::ok ? builder.build(r) : status;
}

std::vector<GivenCase> given_cases() {
  std::vector<int> long_repeats, long_tautology, far_repeats;
  // Odd k gives 1 to 11, even k gives -21 to -27: 30 literals, 18 of them different, and no
  // variable with both signs.
  for (int k = 0; k < 30; ++k) long_repeats.push_back(k % 2 ? 1 + k % 11 : -(1 + k % 7) - 20);
  for (int k = 1; k <= 20; ++k) long_tautology.push_back(k);
  // Opposes the 13 given earlier, so the clause turns out to be a tautology only at its last
  // literal.
  long_tautology.push_back(-13);
  // Far above the literals given before it (the repeats found by sorting),
  // with enough literals after it for the limit on unused variables.
  for (int k = 0; k < 20; ++k) far_repeats.push_back(k % 3 ? 200 - k % 4 : -(150 + k % 5));
  // One unit clause for each variable from 1 to 200, which leaves none unused.
  std::vector<GivenClause> units;
  for (int v = 1; v <= 200; ++v) units.push_back({false, 1 + v % 3, {v % 2 ? v : -v}});
  std::vector<GivenCase> cases = {
      {"nothing", {}},
      {"equal soft weights, normalised", {{true, 0, {1, -2}}, {false, 4, {-1}}, {false, 4, {2, 3}}}},
      {"different soft weights", {{false, 4, {1}}, {false, 7, {2}}, {true, 0, {-1, -2}}}},
      {"repeated literals and tautologies, short",
       {{false, 5, {1, 1, -2}}, {false, 5, {1, -1, 2}}, {true, 0, {3, -3}}, {true, 0, {2, 2, 2}}, {false, 3, {2}}}},
      {"long clauses: repeats and a tautology", {{false, 2, long_repeats}, {true, 0, long_tautology}, {false, 2, {4}}}},
      {"soft clause of weight 0 dropped", {{false, 0, {1, 2}}, {false, 6, {-2}}, {false, 6, {3}}}},
      {"empty clauses", {{true, 0, {}}, {false, 4, {}}, {false, 9, {1}}}},
      {"hard clauses only", {{true, 0, {1, 2}}, {true, 0, {-1}}}},
      {"one soft weight of 2^63-1", {{false, LLONG_MAX, {-1}}, {true, 0, {1, 2}}}},
      {"soft weights summing to 2^63-1",
       {{false, 4611686018427387904LL, {1}}, {false, 4611686018427387903LL, {2}}, {true, 0, {-1, -2}}}},
  };
  // The far clause has to stand first, before the units bring in smaller literals. Its 20
  // literals, 9 of them different, use variables 150 to 154 and 197 to 200. The limit 0 allows no
  // unused variable, which the units added next satisfy.
  GivenCase far{"long clause far above the literals before it", {{false, 3, far_repeats}}, 0};
  far.clauses.insert(far.clauses.end(), units.begin(), units.end());
  cases.push_back(far);
  // Random clauses, some long, with repeats and tautologies.
  std::mt19937 gen(5);
  for (int i = 0; i < 12; ++i) {
    GivenCase c{"random", {}};
    // From 5 to 38 variables. Over 5 variables there are only 10 different literals, so a clause
    // of 17 or more must repeat some.
    const int nvars = 5 + i * 3;
    for (int k = 0; k < 60; ++k) {
      // About a quarter of the clauses are hard. Odd rounds mix soft weights 1 to 5; even ones use
      // 3 alone, so that the weights get normalised.
      GivenClause clause{gen() % 4 == 0, static_cast<long long>(i % 2 ? 1 + gen() % 5 : 3), {}};
      // About one clause in ten has 17 to 26 literals; the rest have 0 to 4, so empty clauses can
      // occur as well.
      const int length = gen() % 10 == 0 ? 17 + static_cast<int>(gen() % 10) : static_cast<int>(gen() % 5);
      for (int n = 0; n < length; ++n) clause.lits.push_back(static_cast<int>(1 + gen() % nvars) * (gen() % 2 ? 1 : -1));
      c.clauses.push_back(clause);
    }
    cases.push_back(c);
  }
  return cases;
}

TEST(Builder, ClausesGivenDirectlyMakeTheInstanceOfTheirText) {
  for (const GivenCase& c : given_cases()) {
    SCOPED_TRACE(c.name);
    const std::string text = header_less_text(c.clauses);
    Rambler from_text, direct;
    // Both engines get the same limit before any clause arrives, or they could differ in what they
    // refuse.
    EngineSetup setup;
    setup.max_unused_variables = c.max_unused_variables;
    from_text.configure(setup);
    direct.configure(setup);
    std::string error;
    ASSERT_EQ(from_text.read_instance_text(text.data(), text.size(), "text", error), Status::ok) << error;
    ASSERT_EQ(build_directly(direct, c.clauses, error), Status::ok) << error;
    expect_same_instance(from_text, direct);
    // Equality would also hold for two instances wrong in the same way, so the direct one is
    // checked on its own too.
    lstest::expect_consistent_instance(direct);
    from_text.free_memory();
    direct.free_memory();
  }
}

// A stop ends the building at once and for good, as clauses come (the stop
// state looked at within a bounded number of clauses) and while the arrays
// are built; the faults of given clauses are refused with the reader's words.
TEST(Builder, StopsAndRefusals) {
  const int one = 1, two = -2;
  {
    StopState stop;
    // Requested before the first clause, which must already be refused.
    stop.request();
    InstanceBuilder builder(stop, 10);
    EXPECT_FALSE(builder.add_clause(&one, 1, true, 0));
    EXPECT_EQ(builder.status(), Status::stopped);
    EXPECT_EQ(builder.finish(), Status::stopped);
  }
  {
    StopState stop;
    int calls = 0;
    // Asks for the stop at its second call, so the loop below ends only if the builder keeps
    // looking after a first look that let it go on.
    stop.set_callback([&calls] { return ++calls == 2; });
    InstanceBuilder builder(stop, 10);
    long long taken = 0;
    while (builder.add_clause(&one, 1, false, 1)) ++taken;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(builder.status(), Status::stopped);
    // Room for two looks, each at most kPollsPerLook polls apart, with clauses_per_poll clauses to
    // a poll.
    EXPECT_LE(taken, 2LL * StopState::kPollsPerLook * InstanceBuilder::clauses_per_poll);
    EXPECT_FALSE(builder.add_clause(&one, 1, false, 1));
    EXPECT_EQ(calls, 2) << "no look after the stop";
  }
  {
    Rambler r;
    InstanceBuilder builder(r.stop_state(), 10);
    ASSERT_TRUE(builder.add_clause(&one, 1, false, 1));
    ASSERT_EQ(builder.finish(), Status::ok);
    // finish has already succeeded, so build itself must notice the stop, through the state the
    // builder shares with r.
    r.stop_state().request();
    EXPECT_EQ(builder.build(r), Status::stopped);
    r.free_memory();
  }
  {
    StopState stop;
    InstanceBuilder builder(stop, 10);
    // Takes the sum to exactly 2^63 - 1, which is still allowed; one more unit of weight overflows
    // it.
    ASSERT_TRUE(builder.add_clause(&one, 1, false, LLONG_MAX));
    EXPECT_FALSE(builder.add_clause(&two, 1, false, 1));
    EXPECT_EQ(builder.status(), Status::malformed);
    // No file or line here: the reader's message has the same words after its path and line
    // number.
    EXPECT_EQ(builder.error(), "sum of soft weights overflows 64 bits");
    // A hard clause adds nothing to the soft sum, so only the earlier refusal can be the reason.
    EXPECT_FALSE(builder.add_clause(&two, 1, true, 0)) << "no clause after a refusal";
  }
  {
    StopState stop;
    InstanceBuilder builder(stop, 10);
    const int far = 20;
    // Accepted for now, since later clauses could still use the lower variables. At finish
    // variable 20 is the only one used, which leaves 19 unused against a limit of 10.
    ASSERT_TRUE(builder.add_clause(&far, 1, true, 0));
    EXPECT_EQ(builder.finish(), Status::malformed);
    EXPECT_EQ(builder.error(), "variable 20 leaves more than 10 variables unused (the instance has 1 literals)");
  }
}

}  // namespace
