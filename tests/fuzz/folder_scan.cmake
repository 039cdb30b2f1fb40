fuzz_target(folder_scan tests/fuzz/folder_scan.cpp mail/folder_scan.cpp mail/message_copy.cpp news/address.cpp
            core/line_reader.cpp core/text.cpp)
