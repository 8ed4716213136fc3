#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vst3
{
class Instance;

/** The panel's right-click menu of tunings, as the editor has it: load a scale or a keyboard mapping
    for it through the system's file dialog, go back to the divider tuning, and the current tuning's
    name. A file the dividers cannot play, or one that cannot be read, is refused in a message box
    with the tuning module's reason, and the tuning stays as it was. */
class TuningMenu
{
public:
    /** The menu's items, by their numbers in the menu. */
    enum Item
    {
        loadScaleItem = 1,
        loadMappingItem,
        dividerTuningItem,
        currentTuningItem,
        /** The lines, greyed, of why the restored state's tuning is not played. */
        stateTuningProblemItem
    };

    /** One entry of the menu, as AppendMenuW takes it. */
    struct Entry
    {
        UINT flags;
        UINT_PTR item;
        std::wstring text;
    };
    /** The menu as it stands for this instance: the loaders, the divider tuning, and the current
        tuning's name, ticked, when it is another; after a state whose tuning could not be played,
        why not. */
    static std::vector<Entry> entries(const Instance& instance);

    /** Opens the menu at a point of the screen and does what is chosen, for this instance's tuning. */
    static void show(HWND owner, int screenX, int screenY, Instance& instance);

    /** Loads a scale file (with the default mapping) or a mapping for the current scale; returns the
        reason it was refused, empty when the tuning was taken. The reason is also shown. */
    static std::string loadScale(HWND owner, const std::wstring& path, Instance& instance);
    static std::string loadMapping(HWND owner, const std::wstring& path, Instance& instance);
};
} // namespace vst3
