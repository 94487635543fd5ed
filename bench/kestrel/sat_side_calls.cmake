# The writer of the SAT side's own problems (sat_side_calls.cc), built with
# the benchmarks and with the tests (its test runs it); included by both,
# defined once.
include_guard(GLOBAL)
add_executable(sat_side_calls ${CMAKE_CURRENT_LIST_DIR}/sat_side_calls.cc)
target_link_libraries(sat_side_calls PRIVATE drift_run)
