fuzz_target(headerdate tests/fuzz/headerdate.cpp news/calendar.cpp core/debug_log.cpp core/settings.cpp
            net/network_config.cpp core/text.cpp)
