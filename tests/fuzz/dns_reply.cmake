# DNS replies through the resolver's reply reader.
fuzz_target(dns_reply tests/fuzz/dns_reply.cpp net/services/dns_message.cpp)
