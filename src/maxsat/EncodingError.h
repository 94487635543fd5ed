// The error of the MaxSAT layer and its encodings: a constraint too large to
// encode or an encoding setting that does not exist. Its text is the line
// that reports it ("c Overflow in the Encoding", "Error: Invalid PB
// encoding.", ...); whoever ends the program prints it, then "s UNKNOWN".
#pragma once

#include <stdexcept>

namespace pelorus {

class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pelorus
