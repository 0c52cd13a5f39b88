# Benchmarks of the serial port driver over a pseudo-terminal: idle CPU time and latency.
add_executable(bench_serial_idle ${CMAKE_CURRENT_LIST_DIR}/link_serial_idle.cpp)
target_link_libraries(bench_serial_idle PRIVATE quindle_serialdriver Qt6::Core)
# The search of other processes' descriptors at 2000 sleeping processes.
add_executable(bench_opener_search ${CMAKE_CURRENT_LIST_DIR}/opener_search.cpp)
target_link_libraries(bench_opener_search PRIVATE quindle_serialsys)
