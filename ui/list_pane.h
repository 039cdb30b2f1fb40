#pragma once
// The list box of the two panes of a list window: keyboard notifications to the owner and
// incremental search as one types.

#include <string>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <memory>

#include "platform/win/list_box.h"

enum PaneNotify : int { PN_INSERT = 24322, PN_DELETE = 24323, PN_ESCAPE = 1003 };

class ListPane : public ListBox {
public:
    // columns 1 or 2; extended: multiple selection; tabStops: tabs expanded to every 8 columns.
    ListPane(int id, const std::string &title, int columns, bool extended, bool sorted, bool tabStops,
             QWidget *parent = nullptr);

    int addString(std::string text);
    int insertString(int index, std::string text);
    void setString(int index, std::string text);
    void setContent(int n, std::function<std::string(int)> source);
    void setSelection(int index);
    // The selected entry (the caret's entry of an extended pane), or -1.
    int selection() const;
    std::vector<int> getSelection() const { return selectedIndices(); }
    // Tab positions in dialog units: entries keep their tabs and each column is drawn from its
    // stop. Without them tabs are expanded to every 8 characters.
    void setTabStops(std::vector<int> dialogUnits);
    const std::vector<int> &tabStopUnits() const { return stops; }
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
    mutable QFont baseFont;
    mutable int baseX = 0;
    mutable int charAdvance[128] = {};
    mutable std::unique_ptr<QFontMetrics> metrics;
};
