// Byte input from a file or from standard input that may be compressed:
// input that begins with the bytes of a gzip, xz or bzip2 stream is
// decompressed on the fly, any other input is read as plain bytes.
#pragma once

#include <signal.h>

#include <csignal>
#include <cstddef>
#include <string>

namespace drift {

class CompressedInput {
 public:
  CompressedInput() = default;
  CompressedInput(const CompressedInput&) = delete;
  CompressedInput& operator=(const CompressedInput&) = delete;
  ~CompressedInput();

  // The name that stands for standard input.
  static constexpr const char* kStandardInput = "-";

  // Makes reading give way to a stop request: before each read from the
  // file `flag` is looked at, and a wait for input that has not come yet
  // (a pipe, a terminal) ends when one of `signals`, whose handlers set the
  // flag, arrives. A set flag makes open() and read() fail with stopped().
  // Without this call reading waits for input as long as it takes.
  void stop_on(const volatile std::sig_atomic_t* flag, const sigset_t& signals);

  // Opens `path` ("-": standard input, left open by close()) and reads its
  // first bytes to tell the format. On failure returns false and puts a one-line reason
  // (without the file name) into `error`.
  bool open(const std::string& path, std::string& error);

  // Reads up to `capacity` decompressed bytes into `buffer`. Returns the
  // number of bytes read, 0 at the end of the input, or -1 on a read or
  // decompression error (the reason is then in `last_error()`) or a stop.
  long read(char* buffer, std::size_t capacity);

  // Whether the last open() or read() failed because of a stop request.
  bool stopped() const { return stopped_; }

  const std::string& last_error() const { return error_; }
  void close();

 private:
  enum class Kind { None, Plain, Gzip, Xz, Bzip2 };
  static Kind format_of(const unsigned char* head, std::size_t size);
  long read_raw(char* buffer, std::size_t capacity);
  // False on a stop request, true once input (or its end) can be read.
  bool wait_for_input();
  // Gives a decompressor's empty input the next bytes of the file (nothing
  // once it has ended); false on a read error.
  template <class Stream>
  bool refill(Stream* s);

  Kind kind_ = Kind::None;
  int fd_ = -1;
  bool owns_fd_ = false;
  void* stream_ = nullptr;  // z_stream*, lzma_stream* or bz_stream*
  char* raw_ = nullptr;     // bytes read but not yet decoded
  std::size_t raw_pending_ = 0;  // plain input: bytes of raw_ not yet returned
  std::size_t raw_taken_ = 0;    // ... and how many were returned before them
  bool raw_eof_ = false;
  bool stream_end_ = false;
  bool may_wait_ = false;         // input can be slow to come: not a regular file
  const volatile std::sig_atomic_t* stop_flag_ = nullptr;
  sigset_t stop_signals_{};
  bool stopped_ = false;
  std::string error_;
};

}  // namespace drift
