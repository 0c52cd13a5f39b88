# The floor: the board's traffic read, decoded and answered with nothing else, for bench_e2e.
# Plain C++ on the decoder alone.
add_executable(bench_floor ${CMAKE_CURRENT_LIST_DIR}/floor.cpp)
target_link_libraries(bench_floor PRIVATE quindle_link)
