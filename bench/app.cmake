add_executable(bench_timer timer_bench.cpp)
target_link_libraries(bench_timer PRIVATE quindle_window)

add_executable(bench_extras ${CMAKE_CURRENT_LIST_DIR}/extras_bench.cpp)
target_link_libraries(bench_extras PRIVATE quindle_window)
