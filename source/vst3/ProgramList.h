#pragma once

#include "vst3/WindowClass.h"

#include <windows.h>

#include <functional>

namespace vst3
{
/** The program box's list: a pop-up window holding a list box of the programs, opened under the box,
    in the panel's black with the menu's orange-red text. A click on an item chooses it and closes the
    list; a click elsewhere, Escape or the window losing the focus closes it without a choice. */
class ProgramList
{
public:
    ProgramList();
    ~ProgramList();

    /** Opens the list under a box (screen pixels) with the current program selected; chosen is
        called with the program picked. scale: the panel's pixels per unit. */
    void open(HWND owner, RECT box, int scale, int current, std::function<void(int)> chosen);
    void close();
    bool isOpen() const { return popup != nullptr; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    static LRESULT CALLBACK listProc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR);
    void choose();

    WindowClass windowClass;
    HWND popup = nullptr;
    HWND list = nullptr;
    HBRUSH background = nullptr;
    HFONT font = nullptr;
    std::function<void(int)> onChosen;
};
} // namespace vst3
