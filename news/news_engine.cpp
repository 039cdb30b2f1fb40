#include "news/news_engine.h"

NewsEngine &newsEngine()
{
    static NewsEngine *engine = new NewsEngine;  // outlives every static that might still use it
    return *engine;
}
