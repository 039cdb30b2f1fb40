/*
 * Grays a given list of commands on a list window and lets it be activated with the focus on the
 * pane in use.
 */
#include "ui/list_window_standins.h"

#include <QMdiArea>
#include <QMdiSubWindow>

ListWindowStandIn::ListWindowStandIn(MdiFrame *frame, const std::string &title, const std::vector<int> &grayed)
    : ListWindow(frame, title)
{
    for (int id : grayed)
        grayCommand(id);
}

void ListWindowStandIn::focusFirstList()
{
    if (!widget())
        return;
    frame()->area()->setActiveSubWindow(static_cast<QMdiSubWindow *>(widget()));
    focusPane();
}
