# Run by ctest after the soak program's tests are listed: the label and a time-out above the
# minute the soak floods; it runs alone, so other tests do not take its CPU.
set_tests_properties(Soak.FloodOfRandomBytesAndFrames PROPERTIES LABELS soak TIMEOUT 200 RUN_SERIAL TRUE)
