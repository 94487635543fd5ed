// Plain, gzip, xz and bzip2 input behind one read() call; the format is
// told by the first bytes of the input.
#include "compressed_input.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace drift {

namespace {

// Opens a path or standard input, picks a decoder from the leading bytes and hands out decoded
// data through read(). open() sets up the descriptor, the raw buffer and at most one decoder
// stream; read() works only after it has succeeded, and close() releases all three. The bytes
// fetched to tell the format stay in the raw buffer, where plain reads copy them out first and a
// decoder takes them as its first input. Input from the descriptor comes through read_raw(), which
// looks at the stop flag before it reads.
constexpr std::size_t kRawBufferSize = 1 << 16;

// The first bytes of each compressed format.
constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};
// The longest of the three, so its size is also how many bytes open() gathers before it decides.
constexpr unsigned char kXzMagic[] = {0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00};
constexpr unsigned char kBzip2Magic[] = {'B', 'Z', 'h'};

// The size test comes first, so input shorter than the magic never has bytes compared that were
// not read.
template <std::size_t N>
bool starts_with(const unsigned char* bytes, std::size_t size, const unsigned char (&magic)[N]) {
  return size >= N && std::memcmp(bytes, magic, N) == 0;
}

}  // namespace

// Reads only once the decoder has used up its input, since new bytes overwrite the buffer that
// next_in points into. True does not promise input: at the end of the file avail_in stays 0 and
// raw_eof_ is set. On false, read_raw() has already set error_.
template <class Stream>
bool CompressedInput::refill(Stream* s) {
  if (s->avail_in != 0 || raw_eof_) return true;
  const long n = read_raw(raw_, kRawBufferSize);
  if (n < 0) return false;
  if (n == 0) raw_eof_ = true;
  s->next_in = reinterpret_cast<decltype(s->next_in)>(raw_);
  s->avail_in = static_cast<decltype(s->avail_in)>(n);
  return true;
}

CompressedInput::~CompressedInput() { close(); }

// The flag is kept by pointer and must outlive the reads. Call this before open(), which chooses
// its way of opening by whether a flag is set.
void CompressedInput::stop_on(const volatile std::sig_atomic_t* flag, const sigset_t& signals) {
  stop_flag_ = flag;
  stop_signals_ = signals;
}

CompressedInput::Kind CompressedInput::format_of(const unsigned char* head, std::size_t size) {
  if (starts_with(head, size, kGzipMagic)) return Kind::Gzip;
  if (starts_with(head, size, kXzMagic)) return Kind::Xz;
  if (starts_with(head, size, kBzip2Magic)) return Kind::Bzip2;
  return Kind::Plain;
}

bool CompressedInput::open(const std::string& path, std::string& error) {
  close();
  stopped_ = false;
  if (path == kStandardInput) {
    fd_ = STDIN_FILENO;
    owns_fd_ = false;
  } else {
    // When a stop may end the wait, a named pipe without a writer yet must
    // not hold the open: it opens at once and reading waits for the writer.
    const bool stoppable = stop_flag_ != nullptr;
    fd_ = ::open(path.c_str(), stoppable ? O_RDONLY | O_NONBLOCK : O_RDONLY);
    owns_fd_ = true;
    // Back to blocking mode: otherwise a read from an empty pipe could fail with EAGAIN, which
    // read_raw() reports as an error.
    if (fd_ >= 0 && stoppable) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  if (fd_ < 0) {
    // The message is taken before close(), which may change errno.
    error = std::strerror(errno);
    close();
    return false;
  }
  struct stat st;
  const bool status_read = fstat(fd_, &st) == 0;
  // Opening a directory for reading succeeds, so it is refused here; errno holds a reason only
  // when fstat itself failed.
  if (!status_read || S_ISDIR(st.st_mode)) {
    error = std::strerror(status_read ? EISDIR : errno);
    close();
    return false;
  }
  may_wait_ = !S_ISREG(st.st_mode);
  // The first bytes tell the format; they are kept and decoded like the rest.
  raw_ = new char[kRawBufferSize];
  raw_eof_ = false;
  stream_end_ = false;
  error_.clear();
  std::size_t head = 0;
  // A pipe may give fewer bytes than asked, say 2 and then 4, so this goes on until six are there
  // or the input ends. Empty input leaves head at 0 and counts as plain.
  while (head < sizeof kXzMagic && !raw_eof_) {
    long n = read_raw(raw_ + head, sizeof kXzMagic - head);
    if (n < 0) {
      error = error_;
      close();
      return false;
    }
    if (n == 0) raw_eof_ = true;
    head += static_cast<std::size_t>(n);
  }
  raw_pending_ = head;
  kind_ = format_of(reinterpret_cast<const unsigned char*>(raw_), head);
  if (kind_ == Kind::Gzip) {
    auto* s = new z_stream;
    std::memset(s, 0, sizeof(*s));
    // 16 + window bits: a gzip wrapper, not a raw zlib stream.
    if (inflateInit2(s, 16 + MAX_WBITS) != Z_OK) {
      // stream_ is still null here, so close() does not try to end a decoder that never started.
      delete s;
      error = "cannot start gzip decompression";
      close();
      return false;
    }
    s->next_in = reinterpret_cast<Bytef*>(raw_);
    s->avail_in = static_cast<uInt>(head);
    stream_ = s;
  } else if (kind_ == Kind::Xz) {
    auto* s = new lzma_stream;
    *s = LZMA_STREAM_INIT;
    // UINT64_MAX sets no memory limit. With LZMA_CONCATENATED the decoder reports the end only
    // after it has been told LZMA_FINISH.
    if (lzma_stream_decoder(s, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
      delete s;
      error = "cannot start xz decompression";
      close();
      return false;
    }
    s->next_in = reinterpret_cast<uint8_t*>(raw_);
    s->avail_in = head;
    stream_ = s;
  } else if (kind_ == Kind::Bzip2) {
    auto* s = new bz_stream;
    std::memset(s, 0, sizeof(*s));
    if (BZ2_bzDecompressInit(s, 0, 0) != BZ_OK) {
      delete s;
      error = "cannot start bzip2 decompression";
      close();
      return false;
    }
    s->next_in = raw_;
    s->avail_in = static_cast<unsigned>(head);
    stream_ = s;
  }
  return true;
}

// Needs a stop flag that is not null. True means that a read may go ahead, false that a stop was
// requested, even if input is ready too.
bool CompressedInput::wait_for_input() {
  if (*stop_flag_) return false;
  if (!may_wait_) return true;
  // With the stop signals blocked from the look at the flag on, ppoll
  // unblocks them only while it waits: a request cannot slip in between.
  sigset_t before;
  sigprocmask(SIG_BLOCK, &stop_signals_, &before);
  struct pollfd input {};
  input.fd = fd_;
  input.events = POLLIN;
  while (!*stop_flag_) {
    const int ready = ppoll(&input, 1, nullptr, &before);
    // After EINTR the loop looks at the flag again, so a signal that requests no stop just resumes
    // the wait.
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;  // read() tells the rest
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return !*stop_flag_;
}

// Returns the bytes read, 0 at the end of the input, or -1 with error_ set. A stop counts as a
// failure too; stopped_ tells it apart. An interrupted read starts over, past the stop check.
long CompressedInput::read_raw(char* buffer, std::size_t capacity) {
  for (;;) {
    if (stop_flag_ != nullptr && !wait_for_input()) {
      stopped_ = true;
      error_ = "stopped";
      return -1;
    }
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
      if (raw_pending_ > 0) {
        // The bytes read to tell the format come first.
        std::size_t n = raw_pending_ < capacity ? raw_pending_ : capacity;
        std::memcpy(buffer, raw_ + raw_taken_, n);
        raw_taken_ += n;
        raw_pending_ -= n;
        return static_cast<long>(n);
      }
      // Later plain reads go straight into the caller's buffer. If the end was met while telling
      // the format, as with a 3-byte file, nothing more is read.
      return raw_eof_ ? 0 : read_raw(buffer, capacity);
    case Kind::Gzip: {
      auto* s = static_cast<z_stream*>(stream_);
      if (stream_end_) return 0;
      // zlib counts in 32 bits, so one call yields 1 GiB at most and a larger request gets a short
      // read.
      uInt want = static_cast<uInt>(capacity > (1u << 30) ? (1u << 30) : capacity);
      s->next_out = reinterpret_cast<Bytef*>(buffer);
      s->avail_out = want;
      // Runs until at least one byte comes out: a decoder may consume a header without output, and
      // returning 0 would look like the end.
      while (s->avail_out == want) {
        if (!refill(s)) return -1;
        int r = inflate(s, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
          // Concatenated members, as `cat a.gz b.gz` gives them; bytes after
          // the last member that start no new one are ignored, as gzip does.
          if (!refill(s)) return -1;
          if (s->avail_in > 0 && s->next_in[0] == kGzipMagic[0]) {
            // The reset keeps the buffer positions. If this call already has output, the loop ends
            // and the next member is decoded by the next read().
            inflateReset(s);
            continue;
          }
          stream_end_ = true;
          break;
        }
        // Z_BUF_ERROR alone only means that no progress was possible; it is fatal once no input
        // can follow.
        if (r == Z_BUF_ERROR && raw_eof_ && s->avail_in == 0) {
          error_ = "gzip: truncated data";
          return -1;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
          error_ = "gzip: corrupt data";
          return -1;
        }
      }
      return static_cast<long>(want - s->avail_out);
    }
    case Kind::Xz: {
      auto* s = static_cast<lzma_stream*>(stream_);
      if (stream_end_) return 0;
      s->next_out = reinterpret_cast<uint8_t*>(buffer);
      s->avail_out = capacity;
      while (s->avail_out == capacity) {
        if (!refill(s)) return -1;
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
        if (!refill(s)) return -1;
        int r = BZ2_bzDecompress(s);
        if (r == BZ_STREAM_END) {
          // Concatenated streams, as pbzip2 writes them: start the next one.
          if (!refill(s)) return -1;
          if (s->avail_in == 0) {
            stream_end_ = true;
            break;
          }
          // The stream is ended and zeroed for the restart, so its positions are carried over by
          // hand. With want 100 and 40 bytes written, avail_out goes on at 60 and the count
          // returned still includes those 40.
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
          continue;
        }
        if (r != BZ_OK) {
          error_ = "bzip2: corrupt data";
          return -1;
        }
        // The decoder returns BZ_OK even when starved of input, so without this test a truncated
        // file would loop forever.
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

// Also cleans up after a half-finished open(), and may be called repeatedly. kind_ selects the
// type to free, so it is reset last; stopped_ is left alone and still tells why an open() failed.
void CompressedInput::close() {
  if (stream_ != nullptr) {
    if (kind_ == Kind::Gzip) {
      inflateEnd(static_cast<z_stream*>(stream_));
      delete static_cast<z_stream*>(stream_);
    } else if (kind_ == Kind::Xz) {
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
  raw_pending_ = raw_taken_ = 0;
  if (fd_ >= 0 && owns_fd_) ::close(fd_);
  fd_ = -1;
  owns_fd_ = false;
  kind_ = Kind::None;
}

}  // namespace drift
