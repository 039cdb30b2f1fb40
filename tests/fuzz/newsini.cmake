fuzz_target(newsini tests/fuzz/newsini.cpp news/group_file.cpp core/line_reader.cpp core/replaced_file.cpp news/group_list.cpp
            news/group_database.cpp news/group_name.cpp news/mark_set.cpp news/range_text.cpp core/record_pool.cpp core/text.cpp core/status.cpp
            platform/win/base/collection.cpp platform/win/base/heap_budget.cpp platform/win/base/tick_count.cpp)
