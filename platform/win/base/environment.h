#pragma once
#include <string>
#include <vector>

// The DOS environment block: the process environment, in its order, keeping only the strings
// whose name (the text before the first '=') has no upper-case letter. USER, HOME, PATH and the
// other system variables are upper-case and never become settings.
std::vector<std::string> environmentBlock();

// Value of one variable of the block (same rule), empty when absent.
std::string environmentValue(const std::string &name, bool *present = nullptr);
