#pragma once
// The View menu's check marks, shared by the list windows through the frame's one menu: items
// 601..603 follow the flags fullHeaders, wordWrap and rot13; exactly one of 604..608 carries the
// item order of the list window that last had the focus or last changed its order.

class Menu;

// 601..603 from the flags.
void setViewFlagChecks(Menu *menu);
// Flips the flag of 601, 602 or 603 and its check mark; gives false for any other id.
bool toggleViewFlag(Menu *menu, int id);
// Checks the order item (604..608) and clears the other four.
void checkItemOrder(Menu *menu, int id);
