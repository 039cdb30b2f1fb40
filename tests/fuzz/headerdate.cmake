fuzz_target(headerdate tests/fuzz/headerdate.cpp news/calendar.cpp core/debug_log.cpp core/settings.cpp core/line_reader.cpp core/replaced_file.cpp core/text.cpp)
