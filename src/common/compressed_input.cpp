// Plain, gzip, xz and bzip2 input behind one read() call.
#include "compressed_input.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace drift {

namespace {

constexpr std::size_t kRawBufferSize = 1 << 16;

bool ends_with(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

CompressedInput::~CompressedInput() { close(); }

bool CompressedInput::open(const std::string& path, std::string& error) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno);
    close();
    return false;
  }
  if (ends_with(path, ".gz")) {
    gzFile gz = gzdopen(fd_, "rb");
    if (gz == nullptr) {
      error = "cannot start gzip decompression";
      close();
      return false;
    }
    fd_ = -1;  // owned by zlib now
    gzbuffer(gz, 1 << 17);
    gz_ = gz;
    kind_ = Kind::Gzip;
  } else if (ends_with(path, ".xz")) {
    auto* s = new lzma_stream;
    *s = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(s, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
      delete s;
      error = "cannot start xz decompression";
      close();
      return false;
    }
    stream_ = s;
    kind_ = Kind::Xz;
  } else if (ends_with(path, ".bz2")) {
    auto* s = new bz_stream;
    std::memset(s, 0, sizeof(*s));
    if (BZ2_bzDecompressInit(s, 0, 0) != BZ_OK) {
      delete s;
      error = "cannot start bzip2 decompression";
      close();
      return false;
    }
    stream_ = s;
    kind_ = Kind::Bzip2;
  } else {
    kind_ = Kind::Plain;
  }
  if (kind_ == Kind::Xz || kind_ == Kind::Bzip2) raw_ = new char[kRawBufferSize];
  raw_eof_ = false;
  stream_end_ = false;
  error_.clear();
  return true;
}

long CompressedInput::read_raw(char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error_ = std::strerror(errno);
      return -1;
    }
  }
}

long CompressedInput::read(char* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  switch (kind_) {
    case Kind::None:
      error_ = "file not open";
      return -1;
    case Kind::Plain:
      return read_raw(buffer, capacity);
    case Kind::Gzip: {
      int n = gzread(static_cast<gzFile>(gz_), buffer,
                     static_cast<unsigned>(capacity > (1u << 30) ? (1u << 30) : capacity));
      if (n < 0) {
        int code = 0;
        const char* msg = gzerror(static_cast<gzFile>(gz_), &code);
        error_ = std::string("gzip: ") + (msg ? msg : "read error");
        return -1;
      }
      if (n == 0) {
        // zlib reports a stream that ends early only through gzerror.
        int code = Z_OK;
        gzerror(static_cast<gzFile>(gz_), &code);
        if (code == Z_BUF_ERROR) {
          error_ = "gzip: truncated data";
          return -1;
        }
      }
      return n;
    }
    case Kind::Xz: {
      auto* s = static_cast<lzma_stream*>(stream_);
      if (stream_end_) return 0;
      s->next_out = reinterpret_cast<uint8_t*>(buffer);
      s->avail_out = capacity;
      while (s->avail_out == capacity) {
        if (s->avail_in == 0 && !raw_eof_) {
          long n = read_raw(raw_, kRawBufferSize);
          if (n < 0) return -1;
          if (n == 0) raw_eof_ = true;
          s->next_in = reinterpret_cast<uint8_t*>(raw_);
          s->avail_in = static_cast<std::size_t>(n);
        }
        lzma_ret r = lzma_code(s, raw_eof_ ? LZMA_FINISH : LZMA_RUN);
        if (r == LZMA_STREAM_END) {
          stream_end_ = true;
          break;
        }
        if (r != LZMA_OK) {
          error_ = "xz: corrupt or truncated data";
          return -1;
        }
        if (raw_eof_ && s->avail_in == 0 && s->avail_out == capacity) {
          error_ = "xz: truncated data";
          return -1;
        }
      }
      return static_cast<long>(capacity - s->avail_out);
    }
    case Kind::Bzip2: {
      auto* s = static_cast<bz_stream*>(stream_);
      if (stream_end_) return 0;
      unsigned int want = static_cast<unsigned>(capacity > (1u << 30) ? (1u << 30) : capacity);
      s->next_out = buffer;
      s->avail_out = want;
      while (s->avail_out == want) {
        if (s->avail_in == 0 && !raw_eof_) {
          long n = read_raw(raw_, kRawBufferSize);
          if (n < 0) return -1;
          if (n == 0) raw_eof_ = true;
          s->next_in = raw_;
          s->avail_in = static_cast<unsigned>(n);
        }
        int r = BZ2_bzDecompress(s);
        if (r == BZ_STREAM_END) {
          // Concatenated streams, as pbzip2 writes them: start the next one.
          if (s->avail_in > 0 || !raw_eof_) {
            char* rest = s->next_in;
            unsigned rest_len = s->avail_in;
            char* out = s->next_out;
            unsigned out_len = s->avail_out;
            BZ2_bzDecompressEnd(s);
            std::memset(s, 0, sizeof(*s));
            if (BZ2_bzDecompressInit(s, 0, 0) != BZ_OK) {
              error_ = "bzip2: cannot restart decompression";
              return -1;
            }
            s->next_in = rest;
            s->avail_in = rest_len;
            s->next_out = out;
            s->avail_out = out_len;
            if (rest_len == 0) {
              long n = read_raw(raw_, kRawBufferSize);
              if (n < 0) return -1;
              if (n == 0) {
                stream_end_ = true;
                break;
              }
              s->next_in = raw_;
              s->avail_in = static_cast<unsigned>(n);
            }
            continue;
          }
          stream_end_ = true;
          break;
        }
        if (r != BZ_OK) {
          error_ = "bzip2: corrupt data";
          return -1;
        }
        if (raw_eof_ && s->avail_in == 0 && s->avail_out == want) {
          error_ = "bzip2: truncated data";
          return -1;
        }
      }
      return static_cast<long>(want - s->avail_out);
    }
  }
  return -1;
}

void CompressedInput::close() {
  if (gz_ != nullptr) gzclose(static_cast<gzFile>(gz_));
  gz_ = nullptr;
  if (stream_ != nullptr) {
    if (kind_ == Kind::Xz) {
      lzma_end(static_cast<lzma_stream*>(stream_));
      delete static_cast<lzma_stream*>(stream_);
    } else {
      BZ2_bzDecompressEnd(static_cast<bz_stream*>(stream_));
      delete static_cast<bz_stream*>(stream_);
    }
  }
  stream_ = nullptr;
  delete[] raw_;
  raw_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  kind_ = Kind::None;
}

}  // namespace drift
