// Reading an instance's text (a file, plain or compressed, or text in
// memory) clause by clause into an InstanceBuilder; Rambler::read_instance
// and Rambler::read_instance_text build the engine from it.
#pragma once

#include <cstddef>
#include <string>

#include "rambler.h"

class InstanceBuilder;

// Parses the file at `path` ("-": standard input) as it arrives and hands
// its clauses to `builder`, then checks the whole instance. On `malformed`
// `error` holds "FILE:LINE: WHAT" (at the first bad line), on `cannot_open`
// the system's reason; `stop` is polled (its signal also cuts a wait for
// input short).
Rambler::ReadStatus parse_instance_file(const char* path, StopState& stop, InstanceBuilder& builder,
                                        std::string& error);
// The same from text in memory; `name` is the file name of the messages.
Rambler::ReadStatus parse_instance_text(const char* text, std::size_t size, const char* name, StopState& stop,
                                        InstanceBuilder& builder, std::string& error);
