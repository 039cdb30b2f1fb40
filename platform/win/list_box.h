#pragma once
// The list box of the list windows: a list view over its own string model, so that only the
// visible entries are laid out however many there are. Entries are added at the end (or at their
// sorted place with the sorted style); appends are announced to the view in one batch when the
// view next looks, so filling it with many lines costs no more than building a string list.
// Selection changes made by the user and double clicks reach the owning window as the
// notifications LBN_SELCHANGE and LBN_DBLCLK; changes made through the calls below send none.

#include <QListView>
#include <functional>
#include <string>
#include <vector>

class ListBoxModel;

enum ListBoxStyle : unsigned {
    LBS_SORT = 0x01,
    LBS_EXTENDEDSEL = 0x02,
    LBS_MULTICOLUMN = 0x04,
};

class ListBox : public QListView {
public:
    ListBox(int id, unsigned style, QWidget *parent = nullptr);
    ~ListBox() override;

    unsigned style() const { return styleBits; }
    int count() const;
    // The entry's text as the program gave it (bytes).
    std::string text(int index) const;
    // At the end, or at its sorted place; gives the index.
    int addString(std::string text);
    // At the index (the end when out of range), whatever the style; gives the index.
    int insertString(int index, std::string text);
    void resetContent();
    // Replaces the content with n entries whose texts `source` gives by index the first time
    // they are read (drawn, asked for, searched): a long list is filled without formatting the
    // lines nobody looks at. The source must give what the entry at that index would be at the
    // time; entries added, inserted or replaced afterwards are the texts given.
    void setContent(int n, std::function<std::string(int)> source);
    void deleteString(int index);
    // Replaces the text of an entry of an unsorted list in place, keeping its selection.
    void setString(int index, std::string text);

    // The selected entry of a single-selection list, or -1.
    int curSel() const;
    void setCurSel(int index);
    // The entry with the caret (the current entry), or -1.
    int caretIndex() const;
    void setCaretIndex(int index);
    // Extended selection: the selected entries in order.
    std::vector<int> selectedIndices() const;
    void setSel(bool on, int index);  // -1: every entry
    // Pixel width of a column of a multi-column list.
    void setColumnWidth(int width);

    // Tells the view of appended entries now (the channel reads through the model).
    void flush() const;

protected:
    // Handlers of the owner; true when the key or character was handled.
    virtual bool keyDown(int key, Qt::KeyboardModifiers mods) { return false; }
    virtual bool character(QChar ch) { return false; }

    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void keyboardSearch(const QString &) override {}

private:
    void notifyOwner(int code);
    void queueFlush();
    // Brings the entry into view; a hidden list does it when it is shown again.
    void showEntry(const QModelIndex &i);

    ListBoxModel *listModel;
    unsigned styleBits;
    int silent = 0;
};
