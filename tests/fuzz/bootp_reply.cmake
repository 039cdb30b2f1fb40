# BOOTP replies through the reader that takes the address and the vendor options.
fuzz_target(bootp_reply tests/fuzz/bootp_reply.cpp net/services/bootp.cpp net/udp/udp.cpp ${stack_sources}
            ${tcp_sources})
