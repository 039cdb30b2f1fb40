#pragma once
// The choice of a mail folder ("Select Mail Folder"): the folder titles in the order of the
// folder list, OK, Cancel and Create.

#include <functional>

class MailStore;
class Window;

// The index of the chosen folder, or -1 on Cancel. Create runs `createFolder` (the mail window's
// Insert Folder) and lists the folders again.
int runFolderChoiceDialog(Window *parent, MailStore &store, const std::function<void()> &createFolder);
