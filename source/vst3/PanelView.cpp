/*
 * Runs the instrument's panel inside a host's window on Windows. Window messages reach windowProc,
 * which finds the view and hands them to handle; mouse input goes on to the panel model, whose
 * changes travel through ControllerSound to the controller and the host. Drawing runs the other
 * way: currentFrames asks the model what each control shows, and tick or an input handler
 * invalidates the window, so that paint composes the canvas and copies it out. The canvas, bitmap
 * header, rect and pixelScale must agree, so useScale replaces them together. attached calls it
 * before creating the window, and removed undoes both.
 */
#include "vst3/PanelView.h"

#include "params/HostValue.h"
#include "vst3/Controller.h"
#include "vst3/Identity.h"
#include "vst3/ModuleHandle.h"
#include "vst3/TuningMenu.h"

#include <windowsx.h>

using namespace Steinberg;

namespace vst3
{
namespace
{
constexpr UINT_PTR timerId = 1;
/** The editor polls its lamps and its program display this often. */
constexpr UINT timerMilliseconds = 33;
/** The system's DPI at a scale of 1. */
constexpr UINT baseDpi = 96;
/** The pictures at 2x from a display scale of 1.5 on, as the page chooses them. */
constexpr float doubleScaleFrom = 1.5f;
/** Sent to a child window when its parent's DPI changed (Windows 10's user32). */
constexpr UINT dpiChangedAfterParent = 0x02E3;

int scaleFor(float displayScale)
{
    return displayScale >= doubleScaleFrom ? 2 : 1;
}

/** The DPI of the display a window is on: GetDpiForWindow where the system has it (it arrived with
    Windows 10, so it is looked up rather than imported), else the screen's. */
UINT dpiOf(HWND window)
{
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up once, on the first call; where the system lacks the function the pointer stays
    // null and each call takes the screen's DPI below.
    static const auto query = reinterpret_cast<GetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (query != nullptr && window != nullptr)
        if (const auto dpi = query(window); dpi != 0)
            return dpi;
    // A null window stands for the whole screen here. The device context is borrowed and has to be
    // released, and a reading of 0 falls back to 96 so that no caller computes a scale of 0.
    const auto screen = GetDC(nullptr);
    const auto dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    return dpi != 0 ? dpi : baseDpi;
}

// With a null window this gives the scale of the screen, which is how the constructor gets a size
// before there is a parent.
int scaleOfWindow(HWND window)
{
    return scaleFor(static_cast<float>(dpiOf(window)) / static_cast<float>(baseDpi));
}

const params::Spec& specOf(params::Index parameter)
{
    return params::specs[static_cast<std::size_t>(parameter)];
}

/** The view's window class; its windows take double-clicks. */
const wchar_t* const viewClassName = L"QuorvelStrings81Panel";
} // namespace

// ---- ControllerSound ----------------------------------------------------------------------------

float ControllerSound::value(params::Index parameter) const
{
    // The controller holds values from 0 to 1; the parameter's own range turns them into the plain
    // units the model works in, and setValue goes back through the same range.
    const auto normalised = controller.getParamNormalized(parameterId(parameter));
    return params::HostRange(specOf(parameter)).fromNormalised(static_cast<float>(normalised));
}

int ControllerSound::program() const
{
    return controller.currentProgram();
}

// Opens the host's edit for a parameter. setValue neither opens nor closes one, so its calls
// belong between this and endGesture.
void ControllerSound::beginGesture(params::Index parameter)
{
    controller.beginEdit(parameterId(parameter));
}

void ControllerSound::setValue(params::Index parameter, float value)
{
    const auto id = parameterId(parameter);
    const auto normalised = static_cast<double>(params::HostRange(specOf(parameter)).toNormalised(value));
    // The controller's own copy is set first, so that value already reads the new setting when
    // performEdit tells the host.
    controller.setParamNormalized(id, normalised);
    controller.performEdit(id, normalised);
}

void ControllerSound::endGesture(params::Index parameter)
{
    controller.endEdit(parameterId(parameter));
}

void ControllerSound::setProgram(int program)
{
    // Through the program parameter, which applies the program and which the host records.
    const auto normalised = controller.plainParamToNormalized(programId, program);
    // A whole edit in one call, unlike the methods above, which leave beginning and ending it to
    // the caller.
    controller.beginEdit(programId);
    controller.setParamNormalized(programId, normalised);
    controller.performEdit(programId, normalised);
    controller.endEdit(programId);
}

// ---- PanelView ----------------------------------------------------------------------------------

PanelView::PanelView(Controller& owner)
    : controller(&owner), sound(owner), model(sound),
      windowClass(viewClassName, &PanelView::windowProc, CS_DBLCLKS), pixelScale(scaleOfWindow(nullptr))
{
    // getSize can be answered from here on, before any picture is loaded or window made.
    rect = {0, 0, pictureWidth * pixelScale, pictureHeight * pixelScale};
}

PanelView::~PanelView()
{
    // A view dropped while still attached takes its window down here, while its members still
    // exist; the window keeps a bare pointer to the view and would otherwise go on using it.
    if (hwnd != nullptr)
        removed();
}

tresult PLUGIN_API PanelView::isPlatformTypeSupported(FIDString type)
{
    return FIDStringsEqual(type, kPlatformTypeHWND) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PanelView::attached(void* parent, FIDString type)
{
    // A second attach is refused while a window exists, since hwnd can hold only one.
    if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || hwnd != nullptr ||
        !windowClass.registered())
        return kResultFalse;
    auto* parentWindow = static_cast<HWND>(parent);
    // A scale the host gave earlier wins over the parent's DPI. hostScale is never cleared, so it
    // also holds when the view is attached again.
    if (!hostScale)
        pixelScale = scaleOfWindow(parentWindow);
    // Comes before the window is made: it sets the rect that gives the window its size, and the
    // canvas that the first paint needs.
    if (!useScale(pixelScale))
        return kResultFalse;
    hwnd = CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                           rect.getWidth(), rect.getHeight(), parentWindow, nullptr, moduleHandle(), this);
    if (hwnd == nullptr)
        return kResultFalse;
    SetTimer(hwnd, timerId, timerMilliseconds, nullptr);
    return CPluginView::attached(parent, type);
}

tresult PLUGIN_API PanelView::removed()
{
    // The list was opened over this window and its callback holds this view, so it closes before
    // the window goes.
    programList.close();
    if (hwnd != nullptr)
    {
        KillTimer(hwnd, timerId);
        const auto window = hwnd;
        // Cleared before DestroyWindow, which sends messages while it runs: windowProc then sees
        // that the window is no longer the view's and leaves them to the system.
        hwnd = nullptr;
        DestroyWindow(window);
    }
    canvas.reset();
    composed = false;
    return CPluginView::removed();
}

tresult PLUGIN_API PanelView::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    *size = rect;
    return kResultTrue;
}

tresult PLUGIN_API PanelView::onSize(ViewRect* newSize)
{
    // The panel has one size; whatever the host asks, the window keeps it.
    if (newSize == nullptr)
        return kInvalidArgument;
    // SWP_NOMOVE makes the two zeros count for nothing, so the window stays where it is and only
    // its size is put back.
    if (hwnd != nullptr)
        SetWindowPos(hwnd, nullptr, 0, 0, rect.getWidth(), rect.getHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return kResultTrue;
}

tresult PLUGIN_API PanelView::checkSizeConstraint(ViewRect* constrained)
{
    if (constrained == nullptr)
        return kInvalidArgument;
    // The proposed top left is kept and the far edges follow from it: with a left of 10 and a
    // width of 600, right becomes 610.
    constrained->right = constrained->left + rect.getWidth();
    constrained->bottom = constrained->top + rect.getHeight();
    return kResultTrue;
}

tresult PLUGIN_API PanelView::setContentScaleFactor(ScaleFactor factor)
{
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0.0f))
        return kInvalidArgument;
    hostScale = true;
    const auto wanted = scaleFor(factor);
    // Different factors often give the same pictures, as 1.0 and 1.25 both do, and then nothing is
    // reloaded.
    if (wanted == pixelScale)
        return kResultTrue;
    if (hwnd == nullptr)
    {
        // Without a window only the size is needed; attached loads the pictures for this scale.
        pixelScale = wanted;
        rect = {0, 0, pictureWidth * pixelScale, pictureHeight * pixelScale};
        return kResultTrue;
    }
    return useScale(wanted) ? kResultTrue : kResultFalse;
}

bool PanelView::useScale(int newScale)
{
    // Fetched before anything changes, so a failure leaves the old scale, canvas and size in use.
    auto pictures = PictureSet::get(newScale);
    if (pictures == nullptr)
        return false;
    pixelScale = newScale;
    canvas = std::make_unique<PanelCanvas>(std::move(pictures));
    // The new canvas is blank to paint even if the frames equal those last shown, so this forces a
    // compose.
    composed = false;
    bitmap = {};
    bitmap.bmiHeader.biSize = sizeof(bitmap.bmiHeader);
    bitmap.bmiHeader.biWidth = canvas->width();
    bitmap.bmiHeader.biHeight = -canvas->height(); // rows from the top
    bitmap.bmiHeader.biPlanes = 1;
    bitmap.bmiHeader.biBitCount = 32;
    bitmap.bmiHeader.biCompression = BI_RGB;
    const ViewRect wanted{0, 0, canvas->width(), canvas->height()};
    // Compared before rect is overwritten, since the host is asked to resize only if the size
    // really changed.
    const bool resized = wanted.getWidth() != rect.getWidth() || wanted.getHeight() != rect.getHeight();
    rect = wanted;
    if (hwnd != nullptr)
    {
        SetWindowPos(hwnd, nullptr, 0, 0, rect.getWidth(), rect.getHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, FALSE);
        // By now rect and the window have the new size, so a host that calls getSize or onSize
        // from inside resizeView meets the final values.
        if (resized && plugFrame != nullptr)
            plugFrame->resizeView(this, &rect);
    }
    return true;
}

PanelFrames PanelView::currentFrames() const
{
    const auto* values = controller->sharedValues();
    // A single value for display that orders no other data, so a relaxed load is enough; without
    // shared values it reads as 0.
    const float display = values != nullptr ? values->phaserDisplay.load(std::memory_order_relaxed) : 0.0f;
    PanelFrames frames{};
    for (int i = 0; i < panel::numControls; ++i)
        frames[static_cast<std::size_t>(i)] = model.frameOf(i, display);
    return frames;
}

void PanelView::tick()
{
    // Only asks for a repaint. shown is updated in paint, so the request is repeated on each tick
    // until a paint has happened.
    if (!composed || currentFrames() != shown)
        InvalidateRect(hwnd, nullptr, FALSE);
}

void PanelView::paint()
{
    PAINTSTRUCT paintStruct{};
    // Called even without a canvas: BeginPaint marks the window as drawn, and Windows would
    // otherwise keep sending WM_PAINT.
    const auto dc = BeginPaint(hwnd, &paintStruct);
    if (canvas != nullptr)
    {
        const auto frames = currentFrames();
        // When another window merely uncovered the panel, the frames are unchanged and the
        // composed pixels are copied again as they are.
        if (!composed || frames != shown)
        {
            canvas->compose(frames);
            shown = frames;
            composed = true;
        }
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(canvas->width()), static_cast<DWORD>(canvas->height()),
                          0, 0, 0, static_cast<UINT>(canvas->height()), canvas->pixels(), &bitmap,
                          DIB_RGB_COLORS);
    }
    EndPaint(hwnd, &paintStruct);
}

float PanelView::panelX(LPARAM l) const
{
    // The coordinate is read as signed, because a captured mouse left of the window gives negative
    // positions. Dividing as floats keeps half units: pixel 301 at scale 2 is 150.5.
    return static_cast<float>(GET_X_LPARAM(l)) / static_cast<float>(pixelScale);
}

float PanelView::panelY(LPARAM l) const
{
    return static_cast<float>(GET_Y_LPARAM(l)) / static_cast<float>(pixelScale);
}

void PanelView::openProgramList()
{
    // The index is used as it comes, so the panel's table must contain a control of this name.
    const auto box = panel::controls()[static_cast<std::size_t>(panel::findControl("program"))].bounds;
    // Panel units become window pixels, then screen pixels: an edge at 60 is pixel 120 at scale 2,
    // and 420 on the screen if the window's left is at 300.
    POINT corners[2]{{box.x * pixelScale, box.y * pixelScale},
                     {box.right() * pixelScale, box.bottom() * pixelScale}};
    MapWindowPoints(hwnd, nullptr, corners, 2);
    programList.open(hwnd, {corners[0].x, corners[0].y, corners[1].x, corners[1].y}, pixelScale,
                     sound.program(),
                     [this](int program)
                     {
                         model.chooseProgram(program);
                         InvalidateRect(hwnd, nullptr, FALSE);
                     });
}

void PanelView::showTuningMenu(int screenX, int screenY)
{
    // Linked to its component, the controller shares the component's instance, so a tuning chosen
    // here is played from the next block and saved with the state. Unlinked (the component is in
    // another process or another copy of the module), the tuning reaches only the controller's own
    // values: a tuning is no parameter, so nothing the host passes on carries it to the component,
    // which neither plays nor saves it.
    if (auto* values = controller->sharedValues())
        TuningMenu::show(hwnd, screenX, screenY, *values);
}

LRESULT CALLBACK PanelView::windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    // The creation parameter is the view passed to CreateWindowExW; storing it at this early
    // message lets later ones find it.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    auto* view = reinterpret_cast<PanelView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // hwnd is set only once CreateWindowExW has returned, so messages sent during creation also
    // take this way out, and handle can rely on hwnd being its window.
    if (view == nullptr || view->hwnd != window)
        return DefWindowProcW(window, message, w, l);
    return view->handle(message, w, l);
}

LRESULT PanelView::handle(UINT message, WPARAM w, LPARAM l)
{
    switch (message)
    {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // the panel covers the whole window
    case WM_TIMER:
        if (w == timerId)
            tick();
        return 0;
    case WM_LBUTTONDOWN:
    {
        // With the capture, moves and the release still arrive when the mouse leaves the window
        // during a drag.
        SetCapture(hwnd);
        // The message's flags cover Ctrl and Shift but not Alt, so Alt is asked for separately; a
        // negative key state means it is down.
        const bool altAlone = GetKeyState(VK_MENU) < 0 && (w & (MK_CONTROL | MK_SHIFT)) == 0;
        if (model.press(panelX(l), panelY(l), altAlone) == panel::Model::Response::openProgramList)
        {
            if (programList.isOpen())
                programList.close();
            else
                openProgramList();
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        // Windows sends this in place of the second press: the press, then the double-click.
        SetCapture(hwnd);
        // The response is not looked at, so the second press of a double-click neither opens nor
        // closes the program list here.
        model.press(panelX(l), panelY(l));
        model.doubleClick(panelX(l), panelY(l));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (model.pressedControl() != panel::noControl)
        {
            model.drag(panelX(l), panelY(l));
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        // The model hears of the release before the capture is given up, because ReleaseCapture
        // sends WM_CAPTURECHANGED at once and that case cancels a control still pressed.
        model.release(panelX(l), panelY(l));
        if (GetCapture() == hwnd)
            ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_CAPTURECHANGED:
        // Reached with a control still pressed when something else takes the capture in mid-drag;
        // no button release may follow, so the press ends here.
        if (model.pressedControl() != panel::noControl)
        {
            model.cancel();
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    {
        // Wheel messages give the position on the screen, not in the window, so panelX and panelY
        // cannot be used on them directly.
        POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ScreenToClient(hwnd, &at);
        const auto delta = panel::wheelDeltaOfWindows(GET_WHEEL_DELTA_WPARAM(w));
        const auto x = static_cast<float>(at.x) / static_cast<float>(pixelScale);
        const auto y = static_cast<float>(at.y) / static_cast<float>(pixelScale);
        const bool taken =
            message == WM_MOUSEWHEEL ? model.wheel(x, y, 0.0f, delta) : model.wheel(x, y, -delta, 0.0f);
        if (taken)
        {
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        // A turn the model did not take goes to DefWindowProcW, which passes it up to the parent
        // window, so the host can still scroll.
        break;
    }
    case WM_CONTEXTMENU:
    {
        POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (at.x == -1 && at.y == -1)
        {
            // From the keyboard: at the window's top left.
            at = {0, 0};
            ClientToScreen(hwnd, &at);
        }
        else
        {
            // The panel's background takes the secondary button, as the editor's does; its controls
            // keep it to themselves.
            POINT inWindow = at;
            // Converted in a copy, since the hit test needs window pixels while the menu opens at
            // the screen position in at.
            ScreenToClient(hwnd, &inWindow);
            if (panel::Model::controlAt(static_cast<float>(inWindow.x) / static_cast<float>(pixelScale),
                                        static_cast<float>(inWindow.y) / static_cast<float>(pixelScale)) !=
                panel::noControl)
                return 0;
        }
        showTuningMenu(at.x, at.y);
        return 0;
    }
    default:
        if (message == dpiChangedAfterParent && !hostScale)
        {
            // Moving to a display that calls for the same pictures changes nothing: from 96 to 120
            // DPI the scale stays 1.
            const auto wanted = scaleOfWindow(hwnd);
            if (wanted != pixelScale)
                useScale(wanted);
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, message, w, l);
}
} // namespace vst3
