#pragma once
// Reading an article: ARTICLE into the engine's Article record, and the read marking of the
// article in its group and, through its Xref header, in every other subscribed group.

#include <cstdint>

#include "news/article_display.h"

struct NewsEngine;

constexpr char articleLowMemoryText[] = "Low memory - unable to completely load article";

// Loads article `number` of the current group into engine.article; a number of 0 or less (no
// current item) only clears it. A refused ARTICLE is reported and leaves the text empty; a read
// failure keeps what was loaded; lines lost for memory are reported once at the end.
void loadArticle(NewsEngine &engine, int32_t number, const ArticleView &view);

// Marks article `number` of the current group read or unread, then asks the server for its Xref
// header and marks the cross-posted copies in every subscribed group it names. A number of 0 or
// less (no valid item) marks nothing.
void markWithXref(NewsEngine &engine, int32_t number, bool read);

// What opening an article does: loadArticle, then markWithXref marking it read. In batch mode the
// XHDR XREF goes out with the ARTICLE, so that both replies come in one round trip.
void readAndMark(NewsEngine &engine, int32_t number, const ArticleView &view);
