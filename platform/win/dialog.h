#pragma once
// Dialogs built from control tables in dialog units, found by resource name.

#include <QDialog>
#include <string>
#include <vector>

#include "platform/win/window.h"

// Consecutive radio buttons form one group, of which one is checked; CS_GROUP starts a new group.
enum class ControlKind { edit, staticText, button, defaultButton, checkbox, radioButton, listbox, groupBox };

enum ControlStyle : unsigned {
    CS_DISABLED = 0x01,
    CS_MULTILINE = 0x02,
    CS_READONLY = 0x04,
    CS_VSCROLL = 0x08,
    CS_CENTER = 0x10,
    CS_PASSWORD = 0x20,
    CS_MULTISELECT = 0x40,
    CS_GROUP = 0x80,
};

struct ControlTemplate {
    ControlKind kind;
    int id;
    const char *text;
    int x, y, cx, cy;  // dialog units
    unsigned style = 0;
};

enum DialogStyle : unsigned {
    DS_MODALFRAME = 0x01,
    DS_CAPTION = 0x02,
    DS_SYSMENU = 0x04,
    DS_VISIBLE = 0x08,
};

struct DialogTemplate {
    std::string name;
    std::string caption;
    int cx, cy;  // dialog units
    unsigned style;
    std::vector<ControlTemplate> controls;
};

void registerDialogResource(const DialogTemplate &t);
const DialogTemplate *findDialogResource(const std::string &name);

// Dialog base units of the font: x = (width of "A..Za..z" / 26 + 1) / 2, y = the font height.
struct DialogBaseUnits {
    int x, y;
};
DialogBaseUnits dialogBaseUnits(const QFont &font);
int mulDivUnits(int units, int base, int divisor);

class Dialog : public Window {
public:
    Dialog(Window *parent, const std::string &resourceName);
    ~Dialog() override;

    WindowKind kind() const override { return WindowKind::dialog; }
    std::string className() const override { return resource; }

    // Modal: gives the result the dialog was closed with (IDOK, IDCANCEL, ...).
    int execute();
    // Modeless: shows it and returns.
    bool create();

    bool command(int id) override;
    virtual void setupWindow() {}
    virtual void ok() { closeDialog(1); }
    virtual void cancel() { closeDialog(2); }
    void closeDialog(int result);
    void closeRequest() override;

    std::string controlText(int id) const;
    void setControlText(int id, const std::string &text);
    bool controlChecked(int id) const;
    void setControlChecked(int id, bool on);
    // An edit control the user may read but not change; a check box or radio button is grayed.
    void setControlReadOnly(int id, bool on);
    bool controlReadOnly(int id) const;
    // Puts the keyboard focus into the control and selects an edit control's text.
    void focusControl(int id);

    QDialog *dialog() const;

private:
    std::string resource;
    bool built = false;
    void build();
};
