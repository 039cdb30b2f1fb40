fuzz_target(settings_file tests/fuzz/settings_file.cpp core/settings.cpp core/text.cpp)
