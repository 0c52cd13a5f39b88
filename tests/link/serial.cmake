# Tests of the serial port driver.
# Over pseudo-terminals; the GUI main gives them an event loop, and a real message box.
quindle_add_test(serial_tests GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/serial_open_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/serial_data_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/serial_loss_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/serial_pty.h
    LIBS quindle_serialdriver Qt6::Widgets)
target_compile_definitions(serial_tests PRIVATE STUCKFS="$<TARGET_FILE:stuckfs>")
add_dependencies(serial_tests stuckfs)
