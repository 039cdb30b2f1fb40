#pragma once
// The part numbers that split files carry in their subjects, "name (02/05) ..." on the news side
// and "... (part 2 of 5)" on the mail side (also "[2/5]"). The decoder takes the parts in the
// order given and cannot see a middle part missing, so the extract command checks the numbers of
// the selection first.

#include <string>
#include <string_view>
#include <vector>

// The part marker of the subject: the last "(part n of N)", else the first "(n/N)" or "[n/N]";
// false when it has none.
bool uuPartMarker(std::string_view subject, int &part, int &total);

// For the subjects of a selection in list order: empty when the parts are fine or carry no
// numbers; else "part 3 of 5 missing", "part 2 of 5 repeated" or "part 4 of 5 out of order". Only
// entries with a marker of one common total count; a part 0 (a description) is passed over, and
// markers of different totals (several files) are not judged.
std::string uuPartOrderError(const std::vector<std::string> &subjects);
