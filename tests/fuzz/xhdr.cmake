fuzz_target(xhdr tests/fuzz/xhdr.cpp news/overview.cpp)
