fuzz_target(settings_file tests/fuzz/settings_file.cpp core/settings.cpp core/line_reader.cpp core/replaced_file.cpp core/text.cpp)
