// The quiet stdout: a stdio stream whose write function drops comment lines.
// A line is judged by its first characters, which may come in separate
// writes; only those are held back until the line is known to be kept.
#include "quiet_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error_lines.h"

namespace {

// Comment lines that quiet mode keeps: the programs' own error lines and
// those of the MaxSAT layer ("c Error: ...").
const char* const error_line_starts[] = {error_line_start, "c Error: ", bad_file_line_start};
constexpr std::size_t head_capacity = 32;

class CommentFilter {
 public:
  // Passes `data` on without its comment lines; false on a write error.
  bool write(const char* data, std::size_t size) {
    std::size_t kept_from = 0;  // start of the run of bytes kept as they are
    for (std::size_t i = 0; i < size; ++i) {
      const char ch = data[i];
      switch (state_) {
        case State::line_start:
          if (ch == 'c') {
            if (!put(data + kept_from, i - kept_from)) return false;
            head_[0] = ch;
            head_size_ = 1;
            state_ = State::head;
          }
          else if (ch != '\n') {
            state_ = State::keep;
          }
          break;
        case State::keep:
          if (ch == '\n') state_ = State::line_start;
          break;
        case State::drop:
          if (ch == '\n') {
            state_ = State::line_start;
            kept_from = i + 1;
          }
          break;
        case State::head:
          head_[head_size_++] = ch;
          switch (judge_head()) {
            case Verdict::error_line:
              if (!put(head_, head_size_)) return false;
              state_ = ch == '\n' ? State::line_start : State::keep;
              kept_from = i + 1;
              break;
            case Verdict::comment:
              state_ = ch == '\n' ? State::line_start : State::drop;
              kept_from = i + 1;
              break;
            case Verdict::undecided:
              if (ch == '\n') {  // a short comment line
                state_ = State::line_start;
                kept_from = i + 1;
              }
              break;
          }
          break;
      }
    }
    if (state_ == State::head || state_ == State::drop) return true;
    return put(data + kept_from, size - kept_from);
  }

 private:
  enum class State { line_start, keep, drop, head };
  enum class Verdict { error_line, comment, undecided };

  // The comment line begun in head_: an error line, not one, or too short yet.
  Verdict judge_head() const {
    bool possible = false;
    for (const char* start : error_line_starts) {
      const std::size_t n = std::strlen(start);
      if (head_size_ >= n) {
        if (std::memcmp(head_, start, n) == 0) return Verdict::error_line;
      } else if (std::memcmp(head_, start, head_size_) == 0) {
        possible = true;
      }
    }
    return possible && head_[head_size_ - 1] != '\n' ? Verdict::undecided : Verdict::comment;
  }

  static bool put(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(STDOUT_FILENO, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  State state_ = State::line_start;
  char head_[head_capacity];
  std::size_t head_size_ = 0;
};

CommentFilter filter;

ssize_t write_filtered(void* /*cookie*/, const char* data, std::size_t size) {
  // A write error is reported as no byte written, which marks the stream.
  return filter.write(data, size) ? static_cast<ssize_t>(size) : 0;
}

}  // namespace

bool make_output_quiet() {
  cookie_io_functions_t functions{};
  functions.write = write_filtered;
  FILE* quiet = fopencookie(nullptr, "w", functions);
  if (quiet == nullptr) return false;
  // Line by line on a terminal, as stdout itself would be.
  if (isatty(STDOUT_FILENO)) setvbuf(quiet, nullptr, _IOLBF, 0);
  stdout = quiet;
  return true;
}
