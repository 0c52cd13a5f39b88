# bench_screen: the frame renderer and the BMP writer, with Google Benchmark when it is there.
add_executable(bench_screen ${CMAKE_CURRENT_SOURCE_DIR}/screen_render.cpp)
target_link_libraries(bench_screen PRIVATE quindle_screen quindle_bmpfile)
if(benchmark_FOUND)
    target_link_libraries(bench_screen PRIVATE benchmark::benchmark)
    target_compile_definitions(bench_screen PRIVATE QUINDLE_GOOGLE_BENCHMARK)
endif()
