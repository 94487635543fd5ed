// Byte input from a file or from standard input that may be compressed:
// input that begins with the bytes of a gzip, xz or bzip2 stream is
// decompressed on the fly, any other input is read as plain bytes.
#pragma once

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

  // Opens `path` ("-": standard input, left open by close()) and reads its
  // first bytes to tell the format. On failure returns false and puts a one-line reason
  // (without the file name) into `error`.
  bool open(const std::string& path, std::string& error);

  // Reads up to `capacity` decompressed bytes into `buffer`. Returns the
  // number of bytes read, 0 at the end of the input, or -1 on a read or
  // decompression error (the reason is then in `last_error()`).
  long read(char* buffer, std::size_t capacity);

  // The byte count of plain input read from a regular file (a file or
  // standard input redirected from one), 0 for anything else.
  std::size_t plain_size() const { return kind_ == Kind::Plain ? regular_size_ : 0; }

  const std::string& last_error() const { return error_; }
  void close();

 private:
  enum class Kind { None, Plain, Gzip, Xz, Bzip2 };
  static Kind format_of(const unsigned char* head, std::size_t size);
  long read_raw(char* buffer, std::size_t capacity);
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
  std::size_t regular_size_ = 0;  // size of the opened regular file, 0 otherwise
  std::string error_;
};

}  // namespace drift
