# bench_screen: the frame renderer and the BMP writer.
add_executable(bench_screen ${CMAKE_CURRENT_SOURCE_DIR}/screen_render.cpp)
target_link_libraries(bench_screen PRIVATE quindle_screen quindle_bmpfile benchmark::benchmark)
