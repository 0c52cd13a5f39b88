# bench_scopeview: the scope view's paint at two sizes, and the window's frame rate with it open.
add_executable(bench_scopeview ${CMAKE_CURRENT_SOURCE_DIR}/scopeview_bench.cpp)
target_link_libraries(bench_scopeview PRIVATE quindle_window quindle_additions benchmark::benchmark)
