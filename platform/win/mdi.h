#pragma once
// The MDI frame with its menu and accelerators, and its MDI child windows.

#include <memory>
#include <string>

#include "platform/win/menu.h"
#include "platform/win/window.h"

class QMainWindow;
class QMdiArea;
class MdiChild;

// Ids of the entries the Window popup lists for the children.
constexpr int firstChildWindowId = 0xFF00;

class MdiFrame : public Window {
public:
    // The menu and accelerator resources are looked up by name; `windowMenuPosition` is the
    // popup that lists the children.
    MdiFrame(const std::string &title, const std::string &menuName, const std::string &acceleratorName,
             int windowMenuPosition);
    ~MdiFrame() override;

    WindowKind kind() const override { return WindowKind::frame; }
    // The title it was created with, without a maximised child's name.
    const std::string &baseTitle() const { return base; }
    Menu *menu() const { return menuPtr.get(); }
    QMdiArea *area() const { return mdiArea; }

    // The active MDI child, or null.
    MdiChild *activeChild() const;
    // Where a menu or accelerator command starts: the active child, else the frame.
    Window *commandTarget() const;
    // A menu or accelerator command as the user gives it: refused while the frame is disabled
    // or the item is grayed. Gives true when it was dispatched.
    bool userCommand(int id);

    bool command(int id) override;
    bool isEnabled() const override { return enabled; }
    void enable(bool on) override;

    void tileChildren();
    void cascadeChildren();
    void refreshWindowList();

protected:
    // A child became the active one (its menu graying goes here).
    virtual void childActivated(MdiChild *child) {}

private:
    friend class MdiChild;
    QMainWindow *mainWindow;
    QMdiArea *mdiArea;
    std::unique_ptr<Menu> menuPtr;
    int windowMenuPosition;
    bool enabled = true;
    std::string base;
};

class MdiChild : public Window {
public:
    MdiChild(MdiFrame *frame, const std::string &title);
    WindowKind kind() const override { return WindowKind::mdi; }
    std::string className() const override { return "MdiChild"; }
    // The client area the window fills with its controls.
    QWidget *client() const { return clientWidget; }
    MdiFrame *frame() const { return framePtr; }
    void closeRequest() override;
    // Brings it to the top of the frame as the active child, as a click on it would.
    void activate();
    // The close query agreed and the window has gone from the screen.
    virtual void closed() {}

private:
    MdiFrame *framePtr;
    QWidget *clientWidget;
};
