#!/bin/sh
# Size figures of the encodings (modulo totalizer, sequential weight counter
# with unit and mixed weights, totalizer and generalized totalizer where
# feasible) for 10^3, 10^4 and 10^5 inputs at bounds 10, 100 and 1000:
# variables and clauses created, memory kept by the solver and the encoding,
# and the peak of temporary memory during the encode. Prints a Markdown
# table. Usage: bench/encodings/run_sizes.sh [build-dir] [max-inputs]
# (build dir defaults to build-bench; it is configured with -DDRIFT_BENCH=ON).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -DDRIFT_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target encoding_sizes >/dev/null
exec "$build/encoding_sizes" ${2:-100000}
