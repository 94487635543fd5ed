// Byte-level parsing helpers for DIMACS-like text: a buffered stream over a
// possibly compressed file, whitespace and line skipping, integer tokens.
// Malformed input raises ParseError with a one-line reason.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>

#include "compressed_input.h"

namespace Kestrel {

struct ParseError {
  std::string message;
};

// Reads a drift::CompressedInput through a fixed buffer; operator* is the
// current byte or EOF, operator++ advances.
class StreamBuffer {
  static constexpr int bufferSize = 1 << 20;
  drift::CompressedInput& in;
  char* buf;
  int pos;
  int size;
  uint64_t line_;

  void assureLookahead() {
    if (pos >= size) {
      pos = 0;
      long got = in.read(buf, bufferSize);
      if (got < 0) throw ParseError{"read error: " + in.last_error()};
      size = static_cast<int>(got);
    }
  }

 public:
  explicit StreamBuffer(drift::CompressedInput& i) : in(i), buf(new char[bufferSize]), pos(0), size(0), line_(1) {
    assureLookahead();
  }
  ~StreamBuffer() { delete[] buf; }
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  int operator*() const { return (pos >= size) ? EOF : static_cast<unsigned char>(buf[pos]); }
  void operator++() {
    if (buf[pos] == '\n') line_++;
    pos++;
    assureLookahead();
  }
  uint64_t line() const { return line_; }
};

template <class B>
static inline bool isEof(B& in) {
  return *in == EOF;
}

template <class B>
static void skipWhitespace(B& in) {
  while ((*in >= 9 && *in <= 13) || *in == 32) ++in;
}

template <class B>
static void skipLine(B& in) {
  for (;;) {
    if (isEof(in)) return;
    if (*in == '\n') {
      ++in;
      return;
    }
    ++in;
  }
}

// Reads one signed decimal integer that fits in 32 bits.
template <class B>
static int parseInt(B& in) {
  int64_t val = 0;
  bool neg = false;
  skipWhitespace(in);
  if (*in == '-')
    neg = true, ++in;
  else if (*in == '+')
    ++in;
  if (*in < '0' || *in > '9') {
    std::string got = isEof(in) ? std::string("end of file") : std::string("'") + static_cast<char>(*in) + "'";
    throw ParseError{"line " + std::to_string(in.line()) + ": expected a number, found " + got};
  }
  while (*in >= '0' && *in <= '9') {
    val = val * 10 + (*in - '0');
    if (val > 2147483647LL + 1) throw ParseError{"line " + std::to_string(in.line()) + ": number out of range"};
    ++in;
  }
  if (!neg && val > 2147483647LL) throw ParseError{"line " + std::to_string(in.line()) + ": number out of range"};
  return static_cast<int>(neg ? -val : val);
}

// Consumes `str` if the input continues with it; returns whether it did.
// On a partial match the consumed bytes are lost.
template <class B>
static bool eagerMatch(B& in, const char* str) {
  for (; *str != '\0'; ++str, ++in)
    if (*str != *in) return false;
  return true;
}

}  // namespace Kestrel
