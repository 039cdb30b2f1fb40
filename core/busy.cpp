/*
 * Hands busy calls to the installed service; without one, only the clearing of abortRequested
 * remains.
 */
#include "core/busy.h"

bool abortRequested = false;

namespace {
BusyService *service = nullptr;
}

void setBusyService(BusyService *s) { service = s; }

void showBusy(const std::string &text, bool abortable)
{
    // While a dialog is open, a nested call must not wipe out a Cancel already pressed.
    if (!service || !service->dialogOpen())
        abortRequested = false;
    if (service)
        service->show(text, abortable);
}

void showBusyAfterDelay(const std::string &text)
{
    if (!service || !service->dialogOpen())
        abortRequested = false;
    if (service)
        service->showAfter(text, busyDelayMs);
}

void hideBusy()
{
    if (service)
        service->hide();
}

void setBusyCaption(const std::string &text)
{
    if (service)
        service->setCaption(text);
}

void disableFrame()
{
    if (service)
        service->disableFrame();
}
