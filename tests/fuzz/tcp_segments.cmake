# Random segments into a TCP connection brought to each state, on the test frame driver.
fuzz_target(tcp_segments tests/fuzz/tcp_segments.cpp ${stack_sources} ${tcp_sources})
