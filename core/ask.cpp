/*
 * Passes a question to the hook installed at that moment, or answers it alone when there is none.
 */
#include "core/ask.h"

QuestionHook questionHook;
InputHook inputHook;

int askUser(const std::string &text, const std::string &caption, unsigned flags)
{
    if (questionHook)
        return questionHook(text, caption, flags);
    // Only the button bits count; icon flags must not hide a lone OK.
    return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

bool askText(const std::string &prompt, const std::string &caption, std::string &value)
{
    return inputHook ? inputHook(prompt, caption, value) : false;
}
