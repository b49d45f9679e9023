/*
 * Flattens the top level of a juce::PopupMenu into MenuRow values that tests compare with an
 * expected list. rowsOf() makes the rows, the static helpers of MenuRow build the matching
 * expectations, and PrintTo() makes a mismatch readable. Item callbacks and the contents of
 * submenus are not kept, so a test that needs them walks the menu with JUCE's own iterator.
 */
#pragma once
// Popup menus as lists of rows the tests compare item by item.

#include <ostream>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor_window_test
{
struct MenuRow
{
    // The order must match the name table in PrintTo(), which is indexed by this value.
    enum Kind
    {
        Item,
        Separator,
        Header,
        Submenu
    };

    MenuRow(int idIn, juce::String textIn, bool enabledIn, bool tickedIn, Kind kindIn = Item)
        : id(idIn), text(std::move(textIn)), enabled(enabledIn), ticked(tickedIn), kind(kindIn)
    {
    }
    static MenuRow separator() { return {0, {}, false, false, Separator}; }
    // Section titles: id -1, never chosen.
    static MenuRow header(const juce::String& title) { return {-1, title, false, false, Header}; }
    static MenuRow submenu(const juce::String& title) { return {0, title, true, false, Submenu}; }

    bool operator==(const MenuRow& o) const
    {
        return id == o.id && text == o.text && enabled == o.enabled && ticked == o.ticked && kind == o.kind;
    }

    int id;
    juce::String text;
    bool enabled;
    bool ticked;
    Kind kind;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of MenuRow.
inline void PrintTo(const MenuRow& r, std::ostream* os)
{
    static const char* const kinds[] = {"item", "separator", "header", "submenu"};
    *os << "{" << kinds[r.kind] << " " << r.id << " \"" << r.text.toStdString() << "\"" << (r.enabled ? " enabled" : "")
        << (r.ticked ? " ticked" : "") << "}";
}

// The top level of a menu, without descending into submenus.
inline std::vector<MenuRow> rowsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
    {
        const auto& item = it.getItem();
        // The first match decides the kind. A custom component is what marks a section title, and
        // it is looked for before a submenu.
        if (item.isSeparator)
            rows.push_back(MenuRow::separator());
        else if (item.customComponent != nullptr)
            rows.emplace_back(item.itemID, item.text, item.isEnabled, item.isTicked, MenuRow::Header);
        else if (item.subMenu != nullptr)
            rows.emplace_back(item.itemID, item.text, item.isEnabled, item.isTicked, MenuRow::Submenu);
        else
            rows.emplace_back(item.itemID, item.text, item.isEnabled, item.isTicked);
    }
    return rows;
}

inline juce::StringArray texts(const std::vector<MenuRow>& rows)
{
    juce::StringArray out;
    for (const auto& r : rows)
        out.add(r.text);
    return out;
}
}  // namespace editor_window_test
