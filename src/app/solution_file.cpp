// The solution file: written beside its final name, renamed when complete.
#include "solution_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error_lines.h"
#include "exit_status.h"

namespace {

// Appended to the whole path, so "out/a.sol" gives "out/a.sol.tmp": both names share a directory,
// as rename cannot cross file systems.
const char* const temporary_suffix = ".tmp";

void report_failure(const std::string& path, int error) {
  std::printf("%scannot write the solution to %s: %s\n", error_line_start, path.c_str(), std::strerror(error));
  std::fflush(stdout);
}

}  // namespace

SolutionFile::~SolutionFile() { discard(); }

bool SolutionFile::open(const char* path, std::string& error) {
  path_ = path;
  temporary_ = path_ + temporary_suffix;
  stream_ = std::fopen(temporary_.c_str(), "w");
  if (stream_ == nullptr) {
    error = std::string("cannot write the solution to ") + temporary_ + ": " + std::strerror(errno);
    return false;
  }
  // Runs only once the temporary exists, so a failed fopen leaves an older file untouched; ENOENT
  // just means there was none.
  if (std::remove(path) != 0 && errno != ENOENT) {
    error = std::string("cannot replace the solution file ") + path_ + ": " + std::strerror(errno);
    discard();
    return false;
  }
  return true;
}

void SolutionFile::discard() {
  // Null when never opened, already discarded or taken over by finish, so the destructor can
  // always call this.
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
  std::remove(temporary_.c_str());
}

int SolutionFile::finish(int status) {
  if (stream_ == nullptr) return status;
  if (std::ftell(stream_) <= 0) {  // no answer lines: no file
    discard();
    return status;
  }
  std::FILE* file = stream_;
  // From here the local pointer owns the stream; the destructor will not close it again.
  stream_ = nullptr;
  // An earlier write error may survive only in ferror; with errno cleared, it is reported as EIO,
  // not as a stale reason.
  errno = 0;
  // fsync comes before the rename, so the final name never precedes its data on disk.
  bool written = std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
  int error = errno;
  // Closes in every case, but keeps the first error.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (written) return status;
  std::remove(temporary_.c_str());
  report_failure(path_, error != 0 ? error : EIO);
  return status_output_error;
}
