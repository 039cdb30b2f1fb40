fuzz_target(uu_decoder tests/fuzz/uu_decoder.cpp mail/uu_decoder.cpp mail/decoded_file.cpp mail/uu_encoder.cpp
            mail/uu_part_order.cpp core/replaced_file.cpp)
