fuzz_target(pop_reply tests/fuzz/pop_reply.cpp mail/pop_reply.cpp mail/pop_message.cpp core/text.cpp)
