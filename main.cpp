// Norvane: the application object and the order of start-up.

#include <functional>
#include <utility>

#include "core/debug_log.h"
#include "core/program_init.h"
#include "core/settings.h"
#include "net/driver/packet_driver.h"
#include "net/hooks.h"
#include "net/network_poll.h"
#include "platform/win/automation.h"
#include "platform/win/event_loop.h"
#include "platform/win/window.h"
#include "resources/command_ids.h"
#include "resources/resources.h"
#include "ui/article_viewer.h"
#include "ui/child_window.h"
#include "ui/frame_window.h"
#include "ui/startup.h"

namespace {

class ReaderApplication : public Application {
public:
    ReaderApplication(int &argc, char **argv) : Application(argc, argv, "Norvane") {}

protected:
    Window *initMainWindow() override
    {
        auto *frame = new FrameWindow;
        frame->showAndStart();
        return frame;
    }
};

// The network stack's start-up half: its log and idle hooks and the wake-up message, which a
// frame driver's thread posts to wake the message loop. Nothing is sent yet.
void initNetworkStack()
{
    logHook = logLine;
    idleHook = pumpMessages;
    unsigned netEvent = registerWindowMessage("norvane_netevent");
    netEventHook = [netEvent] { postThreadMessage(netEvent); };
}

// The application's idle action: one turn of the network while it is up. Without the stack's
// closing pump: at the main loop's level the loop itself dispatches what waits, whereas a handler
// dispatched from a pump here would run inside it, where the waits of its operation can no longer
// pump (the busy dialog frozen, its Cancel and every other input unheard until the end).
void idleAction()
{
    if (!networkUp)
        return;
    std::function<void()> pump = std::exchange(idleHook, [] {});
    networkPoll();
    idleHook = std::move(pump);
}

AutomationState automationState()
{
    AutomationState s;
    for (const std::string &key : savedSettingKeys())
        s.settings.emplace_back(key, settingValueText(key));
    s.flags = {{"fullHeaders", settings.fullHeaders}, {"wordWrap", settings.wordWrap},
               {"rot13", settings.rot13},             {"protectMode", settings.protectMode},
               {"netWareMode", netWareMode},          {"networkUp", networkUp}};
    s.texts = {{"settingsPath", settingsPath},
               {"groupFilePath", groupFilePath},
               {"groupSavePath", groupSavePath},
               {"mailDirectory", settings.mailDirectory},
               {"programDirectory", programDirectory}};
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    ReaderApplication app(argc, argv);
    registerResources();
    initNetworkStack();
    initConsoleOutput();
    initViewerDefaults();
    createViewerFont();
    initListMetrics();
    initProgram(argc, argv);
    openDebugLog();
    setAutomationStateProvider(automationState);
    setAutomationQuitCommand(cmExit);
    app.setIdleAction(idleAction);
    app.run();
    closeDebugLog();
    return 0;
}
