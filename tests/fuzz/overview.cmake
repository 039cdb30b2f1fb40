fuzz_target(overview tests/fuzz/overview.cpp news/overview.cpp news/article_item.cpp news/article_order.cpp news/calendar.cpp
            news/address.cpp core/debug_log.cpp core/settings.cpp core/password_scrambler.cpp core/base64.cpp
            core/font_text.cpp core/line_reader.cpp core/replaced_file.cpp core/text.cpp
            platform/win/base/collection.cpp platform/win/base/heap_budget.cpp platform/win/base/tick_count.cpp)
