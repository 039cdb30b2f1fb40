#include "news/nntp_session.h"

// Stand-ins until the news connection exists: they succeed and do nothing.
bool openNews() { return true; }
void closeNews() {}
void reconnectNews() {}
