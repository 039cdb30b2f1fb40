#pragma once
// The list box of the two panes of a list window: keyboard notifications to the owner and
// incremental search as one types.

#include <string>
#include <vector>

#include "platform/win/list_box.h"

enum PaneNotify : int { PN_INSERT = 24322, PN_DELETE = 24323, PN_ESCAPE = 1003 };

class ListPane : public ListBox {
public:
    // columns 1 or 2; extended: multiple selection; tabStops: tabs expanded to every 8 columns.
    ListPane(int id, const std::string &title, int columns, bool extended, bool sorted, bool tabStops,
             QWidget *parent = nullptr);

    int addString(std::string text);
    void setString(int index, std::string text);
    // Tab stops in dialog units of the pane's font: the entries keep their tabs and are drawn
    // with each tab going to the next stop (past the last one, every 32 units). Without them a
    // pane with tab stops expands tabs to every 8 columns.
    void setTabStops(std::vector<int> dialogUnits);
    void setSelection(int index);
    // The selected entry (the caret's entry of an extended pane), or -1.
    int selection() const;
    std::vector<int> getSelection() const { return selectedIndices(); }
    // The longest front part of the text narrower than the column (in dialog units).
    std::string fitText(const std::string &text, int columnWidth) const;
    const std::string &searchText() const { return search; }

protected:
    bool keyDown(int key, Qt::KeyboardModifiers mods) override;
    bool character(QChar ch) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    bool searchFrom(int start);
    void notifyOwner(int code);

    int columns;
    bool tabStops;
    std::vector<int> stops;
    std::string search;
    bool newSearch = false;
};
