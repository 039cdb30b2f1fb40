#pragma once
// The server's group list: LIST for all of it, NEWGROUPS for the groups created since the last
// check, merged into allGroups and cached in NEWS.GRP.

#include <cstdint>
#include <string>

struct NewsEngine;

constexpr char tooManyGroupsText[] = "Memory is low - too many groups";

// A groupListDate of this or less counts as never fetched (two-digit years from 2000 on too).
constexpr int32_t neverFetchedDate = 700101;

// LIST, once per run: every name not yet known joins allGroups unsubscribed.
void mergeGroupList(NewsEngine &engine);
// NEWGROUPS since groupListDate: the new names join flagged new. True when there was one.
bool mergeNewGroups(NewsEngine &engine);

// The fetching half of the Subscribe command: when the list is not loaded yet, NEWS.GRP at
// `groupListFile` is read and then either the whole list fetched (no usable NEWS.GRP) or only the
// new groups, and NEWS.GRP rewritten when something was learned. True when new groups were found,
// which the dialog then shows.
bool refreshGroupList(NewsEngine &engine, const std::string &groupListFile);
