# The serial port driver target (quindle_serial) is defined here.
# Qt Core only: a socket notifier and a timer on a termios device, no widgets; the lock files
# and failure lines come from quindle_port.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(quindle_serial STATIC
    ${CMAKE_CURRENT_LIST_DIR}/commportdriver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commportdriver.h)
set_target_properties(quindle_serial PROPERTIES AUTOMOC ON)
target_include_directories(quindle_serial PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quindle_serial PUBLIC Qt6::Core quindle_link quindle_port)
