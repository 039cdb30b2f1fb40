fuzz_target(settings_file tests/fuzz/settings_file.cpp core/settings.cpp core/password_scrambler.cpp core/base64.cpp core/font_text.cpp core/line_reader.cpp core/replaced_file.cpp core/text.cpp)
