#pragma once
// The news side's state. The group, article-list and article fields join as those parts arrive.

#include "net/connection/tcp_connection.h"
#include "news/article.h"
#include "news/article_order.h"
#include "news/group_database.h"

struct NewsEngine {
    TcpConnection connection;          // created with the engine, never replaced
    bool overviewProbePending = true;  // XOVER support not yet asked; kept across reconnects
    bool overviewSupported = true;     // meaningful once the probe has run
    GroupDatabase groups;              // every known group with its read state
    // The selected group (an entry of subscribedGroups) and its article list.
    GroupEntry *currentGroup = nullptr;
    int currentGroupIndex = -1;
    ArticleList articleItems;
    ArticleItem *currentItem = nullptr;
    int currentItemIndex = -1;
    Article article;                   // the loaded article
};

// The one engine of the program. The news window will own it; until then it lives from first use
// to the end of the process.
NewsEngine &newsEngine();
