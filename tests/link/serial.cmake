# Tests of the serial port driver.
