# bench_history: a deep history's memory, a step back through it in the scope view, and what
# each frame costs the history, the averager and the persistence map.
add_executable(bench_history ${CMAKE_CURRENT_SOURCE_DIR}/history_bench.cpp)
target_link_libraries(bench_history PRIVATE quindle_window quindle_additions benchmark::benchmark)
