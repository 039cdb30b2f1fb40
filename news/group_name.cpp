#include "news/group_name.h"

#include <ostream>

void GroupName::setFar(std::string_view text)
{
    Far f{new char[text.size()], text.size()};
    std::memcpy(f.text, text.data(), text.size());
    std::memcpy(bytes, &f, sizeof f);
    bytes[tagAt] = char(farTag);
}

void GroupName::drop()
{
    if (outside())
        delete[] far().text;
    bytes[tagAt] = 0;
}

GroupName &GroupName::operator=(std::string_view text)
{
    // The text may be a part of this name: copy it before the old one goes.
    GroupName fresh(text);
    return *this = std::move(fresh);
}

std::ostream &operator<<(std::ostream &out, const GroupName &name) { return out << name.view(); }
