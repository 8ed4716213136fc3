/*
 * Shows the programs in an owner-drawn list box inside a pop-up window and reports the one picked
 * through a callback. open() builds the drawing objects, the pop-up and then the list;
 * windowProc() answers the list's measuring, drawing and colour messages, and listProc() sees its
 * mouse and keys first. A pick goes through choose(), and dismissal goes straight to close(),
 * which may run in any state. The list's index doubles as the program number, so items must stay
 * in the order they were added.
 */
#include "vst3/ProgramList.h"

#include "params/FactoryPrograms.h"
#include "ui/PanelModel.h"
#include "vst3/ModuleHandle.h"
#include "vst3/WideText.h"

#include <commctrl.h>

#include <string>

namespace vst3
{
namespace
{
constexpr int listId = 1;
/** Programs shown without scrolling. */
constexpr int visibleItems = 16;
/** The program menu's colours: orange-red text on the panel's black. */
constexpr COLORREF menuText = RGB(0xff, 0x4a, 0x36);
constexpr COLORREF panelBlack = RGB(0x14, 0x14, 0x14);
constexpr COLORREF panelRed = RGB(0xc8, 0x26, 0x2a);
constexpr COLORREF selectedText = RGB(0xff, 0xff, 0xff);
/** The menu's text height in panel units, and each item's. */
constexpr int textHeight = 16;
constexpr int itemHeight = 22;
/** Space before an item's text, in panel units. */
constexpr int textIndent = 8;
/** The panel's label face in the module's resources, and its name. */
constexpr int labelFaceResource = 3000;
const wchar_t* const labelFaceName = L"Fjalla One";

// Adds the font to this process from memory, so it need not be installed on the system. Null means
// the resource or the font could not be loaded, and open() then falls back to Arial. A handle
// returned here must be given back with RemoveFontMemResourceEx(), as close() does.
HANDLE addLabelFace()
{
    const auto module = moduleHandle();
    auto* found =
        FindResourceW(module, MAKEINTRESOURCEW(labelFaceResource), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (found == nullptr)
        return nullptr;
    auto* data = LockResource(LoadResource(module, found));
    DWORD faces = 0;
    return data != nullptr ? AddFontMemResourceEx(data, SizeofResource(module, found), nullptr, &faces)
                           : nullptr;
}
} // namespace

ProgramList::ProgramList()
    : windowClass(L"QuorvelStrings81ProgramList", &ProgramList::windowProc, CS_DROPSHADOW)
{
}

ProgramList::~ProgramList()
{
    // The pop-up keeps a pointer to this object and belongs to windowClass, so it must be gone
    // before the members are destroyed.
    close();
}

void ProgramList::open(HWND owner, RECT box, int pixelScale, int current, std::function<void(int)> chosen)
{
    // Frees the previous window, font and brushes first, since their handles are overwritten
    // below.
    close();
    if (!windowClass.registered())
        return;
    onChosen = std::move(chosen);
    background = CreateSolidBrush(panelBlack);
    highlight = CreateSolidBrush(panelRed);
    labelFace = addLabelFace();
    // A negative height asks for the character height without internal leading: at a scale of 2,
    // 16 units become a 32-pixel font.
    font = CreateFontW(-textHeight * pixelScale, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                       labelFace != nullptr ? labelFaceName : L"Arial");
    // Must be set before the list is created, because creating it sends WM_MEASUREITEM, which
    // multiplies by the scale.
    scale = pixelScale;

    const int width = box.right - box.left;
    // The height of 100 is provisional; the real one follows once the item height is known.
    // Passing this lets windowProc() find the object.
    popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, windowClass.name(), L"", WS_POPUP | WS_BORDER,
                            box.left, box.bottom, width, 100, GetAncestor(owner, GA_ROOT), nullptr,
                            moduleHandle(), this);
    if (popup == nullptr)
        return;
    // LBS_HASSTRINGS makes the list box keep its own copy of each text, so the temporary strings
    // below may go and drawItem() can read them back. Without a sorting style, index and program
    // number stay equal.
    list = CreateWindowExW(0, L"LISTBOX", L"",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                               LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                           0, 0, width, 100, popup, reinterpret_cast<HMENU>(static_cast<INT_PTR>(listId)),
                           moduleHandle(), nullptr);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (int i = 0; i < params::numPrograms; ++i)
    {
        const auto text = widen(panel::programListText(i));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
    SetWindowSubclass(list, &ProgramList::listProc, 1, reinterpret_cast<DWORD_PTR>(this));

    const auto itemHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    // The client area holds 16 items: at a scale of 2 each is 44 pixels high, giving 704, and
    // AdjustWindowRectEx() adds the border around that.
    RECT frame{0, 0, width, itemHeight * visibleItems};
    AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    SetWindowPos(popup, HWND_TOPMOST, box.left, box.bottom, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_SHOWWINDOW);
    RECT inside{};
    GetClientRect(popup, &inside);
    MoveWindow(list, 0, 0, inside.right, inside.bottom, TRUE);
    // Keys go to the window with the focus, so Return and Escape reach listProc() only after this.
    SetFocus(list);
}

void ProgramList::close()
{
    if (popup != nullptr)
    {
        const auto window = popup;
        // Cleared before DestroyWindow(), which can send WM_ACTIVATE at once: windowProc() then no
        // longer matches the window and leaves the message to the default handling.
        popup = nullptr;
        RemoveWindowSubclass(list, &ProgramList::listProc, 1);
        list = nullptr;
        DestroyWindow(window);
    }
    // Each handle is tested by itself, so whatever an open() that failed partway created is freed
    // too. The font and brushes go after the window that draws with them.
    if (font != nullptr)
        DeleteObject(font), font = nullptr;
    if (labelFace != nullptr)
        RemoveFontMemResourceEx(labelFace), labelFace = nullptr;
    for (auto* brush : {&background, &highlight})
        if (*brush != nullptr)
            DeleteObject(*brush), *brush = nullptr;
}

void ProgramList::drawItem(const DRAWITEMSTRUCT& item) const
{
    // An item number of -1 means an empty list asking for its focus to be drawn.
    if (item.itemID == static_cast<UINT>(-1))
        return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, selected ? highlight : background);
    wchar_t text[128]{};
    // The length excludes the closing zero, so up to 127 characters fit; a longer text is not
    // fetched and its row stays blank.
    if (SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0) < static_cast<LRESULT>(std::size(text)))
        SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
    const auto old = SelectObject(item.hDC, font);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, selected ? selectedText : menuText);
    RECT area = item.rcItem;
    area.left += textIndent * scale;
    DrawTextW(item.hDC, text, -1, &area, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    // The font must not remain selected in the device context, since close() deletes it.
    SelectObject(item.hDC, old);
}

void ProgramList::choose()
{
    // Everything needed is taken before close() clears the list handle. The callback is copied and
    // runs last, so it may open the list again, replacing onChosen, while it is still running.
    const auto item = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    auto chosen = onChosen;
    close();
    if (item >= 0 && chosen)
        chosen(item);
}

LRESULT CALLBACK ProgramList::listProc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                       DWORD_PTR data)
{
    auto* self = reinterpret_cast<ProgramList*>(data);
    switch (message)
    {
    case WM_LBUTTONUP:
    {
        // The list box finishes its own handling of the click first, because choose() destroys it;
        // nothing after that may touch the window.
        const auto result = DefSubclassProc(window, message, w, l);
        self->choose();
        return result;
    }
    case WM_KEYDOWN:
        if (w == VK_RETURN)
        {
            self->choose();
            return 0;
        }
        if (w == VK_ESCAPE)
        {
            self->close();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, w, l);
}

LRESULT CALLBACK ProgramList::windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    // Stores the object passed to CreateWindowExW(). Messages sent during creation still take the
    // default path, as popup is assigned only when that call returns.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    auto* self = reinterpret_cast<ProgramList*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && window == self->popup)
        switch (message)
        {
        case WM_MEASUREITEM:
            reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = static_cast<UINT>(itemHeight * self->scale);
            return TRUE;
        case WM_DRAWITEM:
            self->drawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
            return TRUE;
        case WM_CTLCOLORLISTBOX:
            SetTextColor(reinterpret_cast<HDC>(w), menuText);
            SetBkColor(reinterpret_cast<HDC>(w), panelBlack);
            // Fills the part of the list that no item covers; the brush stays owned by this
            // object.
            return reinterpret_cast<LRESULT>(self->background);
        case WM_ACTIVATE:
            // A click anywhere else closes the list, as a menu closes.
            if (LOWORD(w) == WA_INACTIVE)
                PostMessageW(window, WM_CLOSE, 0, 0);
            break;
        case WM_CLOSE:
            self->close();
            return 0;
        default:
            break;
        }
    return DefWindowProcW(window, message, w, l);
}
} // namespace vst3
