fuzz_target(address tests/fuzz/address.cpp news/address.cpp)
