# Timings of the 128-point transform and of the whole spectrum step.
add_executable(bench_spectrum ${CMAKE_CURRENT_LIST_DIR}/spectrum_bench.cpp)
target_link_libraries(bench_spectrum PRIVATE quindle_spectrum benchmark::benchmark)
