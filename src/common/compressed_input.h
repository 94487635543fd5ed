// Byte input from a file that may be compressed: names ending in .gz, .xz or
// .bz2 are decompressed on the fly, any other name is read as plain bytes.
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

  // Opens `path`. On failure returns false and puts a one-line reason
  // (without the file name) into `error`.
  bool open(const std::string& path, std::string& error);

  // Reads up to `capacity` decompressed bytes into `buffer`. Returns the
  // number of bytes read, 0 at the end of the input, or -1 on a read or
  // decompression error (the reason is then in `last_error()`).
  long read(char* buffer, std::size_t capacity);

  const std::string& last_error() const { return error_; }
  void close();

 private:
  enum class Kind { None, Plain, Gzip, Xz, Bzip2 };
  long read_raw(char* buffer, std::size_t capacity);

  Kind kind_ = Kind::None;
  int fd_ = -1;
  void* gz_ = nullptr;      // gzFile
  void* stream_ = nullptr;  // lzma_stream* or bz_stream*
  char* raw_ = nullptr;     // compressed bytes awaiting decoding (xz, bz2)
  bool raw_eof_ = false;
  bool stream_end_ = false;
  std::string error_;
};

}  // namespace drift
