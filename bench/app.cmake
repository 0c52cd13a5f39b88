if(TARGET quindle_window)
    add_executable(bench_timer timer_bench.cpp)
    target_link_libraries(bench_timer PRIVATE quindle_window)
endif()
