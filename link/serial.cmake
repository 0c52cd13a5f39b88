# The serial port driver target (quindle_serial) is defined here.
