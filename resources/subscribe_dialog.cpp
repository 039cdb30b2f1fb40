/*
 * Registers the subscription dialog: a hierarchy list and a search field above two group lists.
 */
#include "platform/win/dialog.h"
#include "resources/resources.h"

void registerSubscribeDialog()
{
    using K = ControlKind;
    // The labels have id -1, the value controlId gives for none, so they are not meant to be
    // looked up by id. The right list ends at 136 + 123 = 259, leaving the same margin of 6 as on
    // the left. Its centre is 197.5 and that of its button 174 + 24 = 198; a changed list width
    // means moving the button too.
    registerDialogResource({"SUBSCRIBE_DLG",
                            "Subscribe to News Groups",
                            265,
                            177,
                            DS_MODALFRAME | DS_CAPTION | DS_SYSMENU,
                            {
                                {K::staticText, -1, "Top level Hierarchy", 8, 11, 68, 8},
                                {K::listbox, 101, "", 80, 9, 48, 33},
                                {K::staticText, -1, "Search", 136, 11, 30, 8},
                                {K::edit, 102, "", 168, 9, 88, 12},
                                // The group lists keep a margin from the dialog's edges and end on one line;
                                // each button stands centred below its list.
                                {K::staticText, -1, "Subscribed groups", 6, 47, 122, 8},
                                {K::listbox, 103, "", 6, 57, 122, 99},
                                {K::staticText, -1, "Unsubscribed groups", 136, 47, 123, 8},
                                {K::listbox, 104, "", 136, 57, 123, 99},
                                {K::defaultButton, 1, "&OK", 48, 159, 40, 14},
                                {K::button, 105, "&New Groups", 174, 159, 48, 14},
                            }});
}
