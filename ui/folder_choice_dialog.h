#pragma once
// The choice of a mail folder: the folder titles in folder-list order, so that a list position
// is a folder index, with a Create button that adds a folder and shows the list again.

#include <functional>

class FolderList;
class Window;

// The chosen folder's index, or -1 for Cancel (OK with no line selected keeps the dialog open).
// `create` runs the owner's Insert folder.
int chooseMailFolder(Window *owner, const FolderList &folders, const std::function<void()> &create);
