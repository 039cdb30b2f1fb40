#pragma once

// The news connection as start-up, shut-down and File/Reconnect use it.
bool openNews();
void closeNews();
void reconnectNews();
