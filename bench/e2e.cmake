# End-to-end figures: the window and its port in a child process against a board on a pty, and
# through ser2net.
if(TARGET quindle_window AND TARGET quindle_serialdriver)
    add_executable(bench_e2e
        ${CMAKE_CURRENT_LIST_DIR}/e2e_main.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e.h
        ${CMAKE_CURRENT_LIST_DIR}/e2e_harness.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_processes.h
        ${CMAKE_CURRENT_LIST_DIR}/e2e_display.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_roundtrip.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_cpu.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_flood.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_startup.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_measure.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_view.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_history.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_network.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_beside.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_programside.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_programside.h)
    target_link_libraries(bench_e2e PRIVATE quindle_window quindle_additions quindle_portdriver)
    if(TARGET quindle-simboard)
        add_dependencies(bench_e2e quindle-simboard)
        target_compile_definitions(bench_e2e PRIVATE
            QUINDLE_SIMBOARD="$<TARGET_FILE:quindle-simboard>")
    endif()
    add_dependencies(bench_e2e bench_floor)
    target_compile_definitions(bench_e2e PRIVATE QUINDLE_FLOOR="$<TARGET_FILE:bench_floor>")
    if(TARGET quindle)
        add_dependencies(bench_e2e quindle)
        target_compile_definitions(bench_e2e PRIVATE QUINDLE_BINARY="$<TARGET_FILE:quindle>")
    endif()
    # A smoke run: the quick figures are printed, only the exit status is checked. It runs on
    # X too where a display is available (its own Xvfb when DISPLAY is unset), on the offscreen
    # platform alone otherwise. Its serial ports take their lock files in a folder of the build,
    # not the machine's.
    add_test(NAME bench_e2e_quick COMMAND bench_e2e --quick)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/locks)
    set_tests_properties(bench_e2e_quick PROPERTIES
        LABELS bench TIMEOUT 240
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;QUINDLE_LOCK_DIR=${CMAKE_CURRENT_BINARY_DIR}/locks")
endif()
