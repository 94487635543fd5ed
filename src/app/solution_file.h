// --solution FILE: the final report's answer lines (o, v and s) also go to
// FILE. They are written to FILE.tmp, made when the run starts (so that a
// file that cannot be made is told before any search), and FILE.tmp becomes
// FILE by a rename once complete; an older FILE is removed at the start. So
// a run killed on the way leaves no FILE that could be taken for its answer.
#pragma once

#include <cstdio>
#include <string>

class SolutionFile {
 public:
  SolutionFile() = default;
  ~SolutionFile();
  SolutionFile(const SolutionFile&) = delete;
  SolutionFile& operator=(const SolutionFile&) = delete;

  // Makes PATH.tmp and removes PATH. False, with the system's reason in
  // `error`, when either fails.
  bool open(const char* path, std::string& error);
  // Where the answer lines go; null when no file was asked for.
  std::FILE* stream() const { return stream_; }
  // Ends the file after the final report: renames PATH.tmp to PATH when
  // the report wrote answer lines into it, else removes PATH.tmp. On a
  // failed write prints the error line and returns status_output_error,
  // else `status`.
  int finish(int status);

 private:
  void discard();

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};
