fuzz_target(smtp_reply tests/fuzz/smtp_reply.cpp mail/smtp_reply.cpp mail/envelope_text.cpp news/address.cpp news/header_value.cpp)
