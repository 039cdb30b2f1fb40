#pragma once
// The news side's state. The group, article-list and article fields join as those parts arrive.

#include "net/connection/tcp_connection.h"
#include "news/article.h"
#include "news/group_database.h"

struct NewsEngine {
    TcpConnection connection;          // created with the engine, never replaced
    bool overviewProbePending = true;  // XOVER support not yet asked; kept across reconnects
    bool overviewSupported = true;     // meaningful once the probe has run
    GroupDatabase groups;              // every known group with its read state
    GroupEntry *currentGroup = nullptr;  // the group whose articles are listed; an entry of allGroups
    Article article;                   // the loaded article
};

// The one engine of the program. The news window will own it; until then it lives from first use
// to the end of the process.
NewsEngine &newsEngine();
