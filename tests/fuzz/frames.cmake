# Random frames into ARP and IP input on the test frame driver.
fuzz_target(frames tests/fuzz/frames_fuzz.cpp ${stack_sources})
