#pragma once

#include "vst3/WindowClass.h"

#include <windows.h>

#include <functional>

namespace vst3
{
/** The program box's list: a pop-up window holding a list box of the programs, opened under the box,
    drawn as the editor's program menu: the panel's label face, orange-red on the panel's black, the
    selected program white on the panel's red. A click on an item chooses it and closes the list; a
    click elsewhere, Escape or the window losing the focus closes it without a choice. */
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
    void drawItem(const DRAWITEMSTRUCT& item) const;

    WindowClass windowClass;
    HWND popup = nullptr;
    HWND list = nullptr;
    HBRUSH background = nullptr;
    HBRUSH highlight = nullptr;
    /** The label face, added to this process from the module's resources while the list is open. */
    HANDLE labelFace = nullptr;
    HFONT font = nullptr;
    int scale = 1;
    std::function<void(int)> onChosen;
};
} // namespace vst3
