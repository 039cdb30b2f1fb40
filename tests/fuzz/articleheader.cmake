fuzz_target(articleheader tests/fuzz/articleheader.cpp news/article_display.cpp news/article.cpp core/text.cpp
            platform/win/base/collection.cpp platform/win/base/heap_budget.cpp)
