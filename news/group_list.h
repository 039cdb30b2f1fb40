#pragma once
// NEWS.GRP: the cached group list of the server. Line 1 is groupListDate (YYMMDD, leading zeros
// of the year dropped); every further line is one group name, in the order of allGroups.

#include "news/group_database.h"
#include "core/line_reader.h"

// Reads the names of `in` into the database as loadGroupList does (the date line included).
// Gives true when the memory-low state began.
bool readGroupListLines(GroupDatabase &db, LineReader &in);
