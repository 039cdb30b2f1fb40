#include "platform/win/accelerators.h"
#include "resources/resources.h"

void registerAccelerators()
{
    registerAcceleratorResource({"accelerators_1",
                                 {
                                     {"F1", 901},      {"F2", 1001},     {"F3", 1002},     {"F4", 1003},
                                     {"F5", 1004},     {"F6", 1005},     {"F7", 1006},     {"F8", 1007},
                                     {"F9", 1008},     {"F10", 1009},    {"Ctrl+U", 1100}, {"Ctrl+S", 1101},
                                     {"Ctrl+T", 1102}, {"Ctrl+P", 1103}, {"Ctrl+F", 1104}, {"Ctrl+M", 1105},
                                     {"Ctrl+R", 1106}, {"Ctrl+D", 1107}, {"Ctrl+V", 1108}, {"Ctrl+E", 1109},
                                 }});
}
