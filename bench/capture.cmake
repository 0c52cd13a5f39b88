# quindle-capture's CPU at the line rate, the program run as a child on a pseudo-terminal,
# beside the floor on the same traffic.
if(TARGET quindle-capture)
    add_executable(bench_capture ${CMAKE_CURRENT_LIST_DIR}/capture_cpu.cpp)
    add_dependencies(bench_capture quindle-capture bench_floor)
    # The board's end of the pseudo-terminal, as the capture tool's tests have it (header only).
    target_include_directories(bench_capture PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(bench_capture PRIVATE
        QUINDLE_CAPTURE="$<TARGET_FILE:quindle-capture>" QUINDLE_FLOOR="$<TARGET_FILE:bench_floor>")
    # A smoke run: the quick figures are printed, only the exit status is checked.
    add_test(NAME bench_capture_quick COMMAND bench_capture --quick)
    set_tests_properties(bench_capture_quick PROPERTIES LABELS bench TIMEOUT 120)
endif()
