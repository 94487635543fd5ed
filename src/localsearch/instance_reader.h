// Reading an instance's text (a file, plain or compressed, or text in
// memory) clause by clause into an InstanceBuilder; Rambler::read_instance
// and Rambler::read_instance_text build the engine from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "compressed_input.h"
#include "rambler.h"

class InstanceBuilder;

// The input of one instance file, parsed as it arrives. The file and the
// buffer it is parsed from stay open and allocated as long as this object,
// so that a caller that builds the engine right after the parse frees them
// after the build (freeing the buffer's megabyte first raises the C
// library's threshold for mapped blocks, and the build's arrays then took
// more page faults: about 4% of the read of a 5 MB file).
class InstanceFile {
 public:
  // Parses the file at `path` ("-": standard input) and hands its clauses
  // to `builder`, then checks the whole instance. On `malformed` `error`
  // holds "FILE:LINE: WHAT" (at the first bad line), on `cannot_open` the
  // system's reason; `stop` is polled (its signal also cuts a wait for
  // input short). Call once.
  Rambler::ReadStatus parse(const char* path, StopState& stop, InstanceBuilder& builder, std::string& error);

 private:
  drift::CompressedInput in_;
  std::vector<char> buffer_;
};

// The same from text in memory; `name` is the file name of the messages.
Rambler::ReadStatus parse_instance_text(const char* text, std::size_t size, const char* name, StopState& stop,
                                        InstanceBuilder& builder, std::string& error);
