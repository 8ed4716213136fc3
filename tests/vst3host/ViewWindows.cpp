// The plug-in's view in a window of the host's own, as a Windows host shows it, driven the way a player
// drives it: by the system's mouse messages, the menus and the file dialog.
//   shot      a picture of the window, compared with a reference picture of the same program;
//   gestures  a list of mouse gestures (tests/vst3host/gesture_cases.py writes it from the panel's
//             gestures table) with the values each must set;
//   tuning    the right-click menu loads a scale through the file dialog, then refuses a bad one.

#include "Commands.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace Steinberg;

// The SDK copy declares the scale interface's identifier but defines it in a file it does not carry.
namespace Steinberg
{
DEF_CLASS_IID(IPlugViewContentScaleSupport)
} // namespace Steinberg

namespace vst3host
{
namespace
{
const wchar_t* const frameClass = L"QsVst3HostFrame";

/** Handles the window messages of this thread for a while, as a host's message loop does. */
void pump(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    } while (std::chrono::steady_clock::now() < until);
}

/** The plug-in's view attached to a frame window of the host's. */
class OpenView
{
public:
    bool open(HostedInstance& instance, float scale, std::string& why)
    {
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = frameClass;
        RegisterClassExW(&description);

        view = owned(instance.controller().createView(Vst::ViewType::kEditor));
        if (!view)
            return why = "the controller makes no view", false;
        if (view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue)
            return why = "the view does not take a window", false;
        if (scale > 0.0f)
        {
            FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
            if (!scaling || scaling->setContentScaleFactor(scale) != kResultTrue)
                return why = "the view does not take a scale", false;
        }
        ViewRect size;
        if (view->getSize(&size) != kResultTrue)
            return why = "the view gives no size", false;
        width = size.getWidth();
        height = size.getHeight();
        frame = CreateWindowExW(0, frameClass, L"Quorvel Strings 81", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (frame == nullptr)
            return why = "the host's window cannot be made", false;
        const auto start = std::chrono::steady_clock::now();
        if (view->attached(frame, kPlatformTypeHWND) != kResultOk)
            return why = "the view does not attach to the host's window", false;
        // What a player waits for the panel to open.
        std::printf("attach = %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count()));
        panel = GetWindow(frame, GW_CHILD);
        if (panel == nullptr)
            return why = "the view made no window", false;
        RECT inside{};
        GetClientRect(panel, &inside);
        if (inside.right != width || inside.bottom != height)
            return why = "the view's window is " + std::to_string(inside.right) + " x " +
                         std::to_string(inside.bottom) + ", not the size it gave",
                   false;
        pump(300);
        return true;
    }

    ~OpenView()
    {
        if (view)
            view->removed();
        view = nullptr;
        if (frame != nullptr)
            DestroyWindow(frame);
    }

    IPtr<IPlugView> view;
    HWND frame = nullptr;
    HWND panel = nullptr;
    int width = 0;
    int height = 0;
};

/** Pixels as 32-bit BGRA, rows from the top. */
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> data;
};

bool capture(HWND window, int width, int height, Pixels& shot)
{
    // What the screen shows of the window: its device context, copied.
    const auto source = GetDC(window);
    const auto memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const auto bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const auto old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
    GdiFlush();
    if (copied)
    {
        shot.width = width;
        shot.height = height;
        const auto* p = static_cast<const std::uint32_t*>(bits);
        shot.data.assign(p, p + static_cast<std::size_t>(width) * height);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return copied;
}

bool writeBmp(const std::string& path, const Pixels& shot)
{
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    const auto bytes = static_cast<DWORD>(shot.data.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + bytes;
    info.biSize = sizeof(info);
    info.biWidth = shot.width;
    info.biHeight = -shot.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    out.write(reinterpret_cast<const char*>(shot.data.data()), bytes);
    return static_cast<bool>(out);
}

/** A PNG file through the system's imaging component. */
bool readPng(const std::string& path, Pixels& picture, std::string& why)
{
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes) || bytes.empty())
        return why = "cannot read " + path, false;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT w = 0, h = 0;
    bool done = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
                SUCCEEDED(factory->CreateStream(&stream)) &&
                SUCCEEDED(stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()))) &&
                SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                           &decoder)) &&
                SUCCEEDED(decoder->GetFrame(0, &frame)) &&
                SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
                SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                                nullptr, 0.0, WICBitmapPaletteTypeCustom)) &&
                SUCCEEDED(converter->GetSize(&w, &h));
    if (done)
    {
        picture.width = static_cast<int>(w);
        picture.height = static_cast<int>(h);
        picture.data.assign(static_cast<std::size_t>(w) * h, 0);
        done = SUCCEEDED(
            converter->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(picture.data.data())));
    }
    for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, stream, factory})
        if (object != nullptr)
            object->Release();
    if (!done)
        why = path + " is not a picture the imaging component reads";
    return done;
}

// ---- shot -------------------------------------------------------------------------------------------

/** A pixel differs when any of its colours differs by more than this many levels. */
constexpr int levelTolerance = 8;

int shot(HostedInstance& instance, float scale, const std::string& out, const std::string& reference,
         double allowedShare)
{
    std::string why;
    OpenView open;
    if (!open.open(instance, scale, why))
        return std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str()), 1;
    // A few of the view's timer ticks, so that it shows what it polls.
    pump(500);
    Pixels picture, wanted;
    if (!capture(open.panel, open.width, open.height, picture))
        return std::fprintf(stderr, "qs_vst3host: the window cannot be copied\n"), 1;
    if (!writeBmp(out, picture))
        return std::fprintf(stderr, "qs_vst3host: cannot write %s\n", out.c_str()), 1;
    if (!readPng(reference, wanted, why))
        return std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str()), 1;
    std::printf("view = %d x %d\nreference = %d x %d\n", picture.width, picture.height, wanted.width,
                wanted.height);
    if (picture.width != wanted.width || picture.height != wanted.height)
        return std::fprintf(stderr, "qs_vst3host: the window and the reference differ in size\n"), 1;
    std::size_t differing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < picture.data.size(); ++i)
    {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(static_cast<int>((picture.data[i] >> shift) & 0xff) -
                                             static_cast<int>((wanted.data[i] >> shift) & 0xff)));
        largest = std::max(largest, worst);
        if (worst > levelTolerance)
            ++differing;
    }
    const double share = static_cast<double>(differing) / static_cast<double>(picture.data.size());
    std::printf("pixels differing by more than %d levels = %zu of %zu (%.4f %%), largest difference = %d\n",
                levelTolerance, differing, picture.data.size(), 100.0 * share, largest);
    return share <= allowedShare ? 0 : 1;
}

// ---- gestures ---------------------------------------------------------------------------------------

/** The plug-in's program list window, while it is open. */
HWND findProgramList()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL
        {
            wchar_t name[64]{};
            GetClassNameW(window, name, 64);
            if (IsWindowVisible(window) && std::wstring(name) == L"QuorvelStrings81ProgramList")
            {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

LPARAM at(double x, double y, int scale)
{
    const auto px = static_cast<int>(std::lround(x * scale));
    const auto py = static_cast<int>(std::lround(y * scale));
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(px)), static_cast<WORD>(static_cast<short>(py)));
}

int gestures(HostedInstance& instance, float scale, const std::string& casesFile)
{
    std::ifstream in(casesFile);
    if (!in)
        return std::fprintf(stderr, "qs_vst3host: cannot read %s\n", casesFile.c_str()), 1;
    std::string why;
    OpenView open;
    if (!open.open(instance, scale, why))
        return std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str()), 1;
    const int s = static_cast<int>(scale > 0.0f ? scale : 1.0f);
    auto& controller = instance.controller();
    const auto programId = instance.programParameter();
    int programCount = 0;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk && info.id == programId)
            programCount = info.stepCount + 1;
    }

    int cases = 0, failures = 0;
    std::string label, line;
    bool caseFailed = false;
    const auto finishCase = [&]
    {
        if (!label.empty())
        {
            std::printf("%s %s\n", caseFailed ? "FAIL" : "ok", label.c_str());
            failures += caseFailed ? 1 : 0;
        }
        caseFailed = false;
    };
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        double x = 0, y = 0;
        if (verb == "case")
        {
            finishCase();
            std::getline(words >> std::ws, label);
            ++cases;
        }
        else if (verb == "program")
        {
            int program = 0;
            words >> program;
            if (!selectProgram(instance, program, why))
                return std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str()), 1;
            pump(100);
        }
        else if (verb == "down" && words >> x >> y)
            SendMessageW(open.panel, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y, s));
        else if (verb == "move" && words >> x >> y)
            SendMessageW(open.panel, WM_MOUSEMOVE, MK_LBUTTON, at(x, y, s));
        else if (verb == "up" && words >> x >> y)
            SendMessageW(open.panel, WM_LBUTTONUP, 0, at(x, y, s));
        else if (verb == "altdown" && words >> x >> y)
        {
            // A press with the Alt key held: the thread's key state says so while the press is handled.
            BYTE keys[256]{};
            GetKeyboardState(keys);
            const auto alt = keys[VK_MENU];
            keys[VK_MENU] = 0x80;
            SetKeyboardState(keys);
            SendMessageW(open.panel, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y, s));
            keys[VK_MENU] = alt;
            SetKeyboardState(keys);
        }
        else if (verb == "wheel" && words >> x >> y)
        {
            // Notches right and away from the user, one message a notch, at the point on the screen.
            int right = 0, away = 0;
            words >> right >> away;
            POINT point{static_cast<LONG>(std::lround(x * s)), static_cast<LONG>(std::lround(y * s))};
            ClientToScreen(open.panel, &point);
            const auto where = MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
            for (int i = 0; i < std::abs(right); ++i)
                SendMessageW(open.panel, WM_MOUSEHWHEEL,
                             MAKEWPARAM(0, right > 0 ? WHEEL_DELTA : -WHEEL_DELTA), where);
            for (int i = 0; i < std::abs(away); ++i)
                SendMessageW(open.panel, WM_MOUSEWHEEL, MAKEWPARAM(0, away > 0 ? WHEEL_DELTA : -WHEEL_DELTA),
                             where);
        }
        else if (verb == "dblclick" && words >> x >> y)
            SendMessageW(open.panel, WM_LBUTTONDBLCLK, MK_LBUTTON, at(x, y, s));
        else if (verb == "pick")
        {
            int item = 0;
            words >> item;
            pump(50);
            const auto list = findProgramList();
            const auto box = list != nullptr ? FindWindowExW(list, nullptr, L"LISTBOX", nullptr) : nullptr;
            if (box == nullptr)
            {
                std::printf("  the program list did not open\n");
                caseFailed = true;
                continue;
            }
            const auto items = SendMessageW(box, LB_GETCOUNT, 0, 0);
            if (items != programCount)
            {
                std::printf("  the program list holds %d items\n", static_cast<int>(items));
                caseFailed = true;
            }
            SendMessageW(box, LB_SETTOPINDEX, static_cast<WPARAM>(item), 0);
            RECT r{};
            SendMessageW(box, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
            const auto point = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, point);
            SendMessageW(box, WM_LBUTTONUP, 0, point);
            pump(50);
            if (findProgramList() != nullptr)
            {
                std::printf("  the program list stayed open after a choice\n");
                caseFailed = true;
            }
        }
        else if (verb == "screen")
        {
            // screen OUT.bmp: the screen's top left as large as the window and its list, to look at.
            std::string path;
            words >> path;
            pump(100);
            Pixels picture;
            if (!capture(nullptr, open.width, open.height + 400 * s, picture) || !writeBmp(path, picture))
                return std::fprintf(stderr, "qs_vst3host: cannot write %s\n", path.c_str()), 1;
        }
        else if (verb == "expect")
        {
            // expect NAME NUMBER VALUE: the parameter with that VST3 number holds the value in its own
            // units, as the plug-in reads the value's text; "expect program -1 INDEX" the program.
            std::string name, value;
            long long number = 0;
            words >> name >> number >> value;
            double got = 0, wanted = 0;
            if (number < 0)
            {
                got = static_cast<double>(
                    std::lround(controller.getParamNormalized(programId) * (programCount - 1)));
                wanted = std::atof(value.c_str());
            }
            else
            {
                const auto id = static_cast<Vst::ParamID>(number);
                std::u16string text(value.begin(), value.end());
                if (controller.getParamValueByString(id, reinterpret_cast<Vst::TChar*>(text.data()),
                                                     wanted) != kResultOk)
                {
                    std::printf("  %s does not read \"%s\"\n", name.c_str(), value.c_str());
                    caseFailed = true;
                    continue;
                }
                got = controller.getParamNormalized(id);
            }
            // Normalised values to well within a step of the plug-ins' floats.
            const double tolerance = number < 0 ? 0.0 : 1e-4;
            if (!(std::fabs(got - wanted) <= tolerance))
            {
                std::printf("  %s is %.6f normalised, not %.6f (%s)\n", name.c_str(), got, wanted,
                            value.c_str());
                caseFailed = true;
            }
        }
        else if (!verb.empty() && verb[0] != '#')
            return std::fprintf(stderr, "qs_vst3host: cannot read the line \"%s\"\n", line.c_str()), 1;
    }
    finishCase();
    std::printf("gestures = %d, failed = %d\n", cases, failures);
    return cases > 0 && failures == 0 ? 0 : 1;
}

// ---- timer ----------------------------------------------------------------------------------------

/** The smallest rectangle round the pixels that differ, or an empty one. */
RECT differingArea(const Pixels& a, const Pixels& b, std::size_t& count)
{
    RECT area{a.width, a.height, 0, 0};
    count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const auto i = static_cast<std::size_t>(y) * a.width + x;
            if ((a.data[i] & 0xffffff) == (b.data[i] & 0xffffff))
                continue;
            ++count;
            area = {std::min<LONG>(area.left, x), std::min<LONG>(area.top, y),
                    std::max<LONG>(area.right, x + 1), std::max<LONG>(area.bottom, y + 1)};
        }
    return area;
}

bool inside(const RECT& area, const RECT& bounds)
{
    return area.left >= bounds.left && area.top >= bounds.top && area.right <= bounds.right &&
           area.bottom <= bounds.bottom;
}

std::string text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

/** With the view open on a program whose phaser is on: while the instance plays, the view's timer
    lights the phaser's lamp with the sweep and changes nothing else; then the host switches the
    phaser off, as its automation does, and the view follows within its switch and lamp. Rectangles
    in the window's pixels. */
int timer(HostedInstance& instance, float scale, Vst::ParamID phaser, const RECT& lamp,
          const RECT& phaserControls)
{
    std::string why;
    OpenView open;
    if (!open.open(instance, scale, why))
        return std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str()), 1;
    pump(200);
    Pixels before, after;
    if (!capture(open.panel, open.width, open.height, before))
        return std::fprintf(stderr, "qs_vst3host: the window cannot be copied\n"), 1;
    constexpr int block = 512;
    if (!instance.start(48000.0, block))
        return std::fprintf(stderr, "qs_vst3host: the plug-in does not start\n"), 1;
    std::vector<float> left(block), right(block);
    EventList events;
    ParameterChanges changes;
    Vst::Event note{};
    note.type = Vst::Event::kNoteOnEvent;
    note.noteOn = {0, 60, 0.0f, 100.0f / 127.0f, 0, -1};
    events.addEvent(note);
    int failures = 0;
    bool lit = false;
    // A quarter of a second at a time, until the sweep has moved the lamp.
    for (int round = 0; round < 12 && !lit; ++round)
    {
        for (int i = 0; i < 48000 / 4 / block; ++i)
        {
            instance.process(block, events, changes, left.data(), right.data());
            events.events.clear();
        }
        pump(150);
        capture(open.panel, open.width, open.height, after);
        std::size_t count = 0;
        const auto area = differingArea(before, after, count);
        if (count == 0)
            continue;
        lit = true;
        if (!inside(area, lamp))
            std::printf("FAIL the sweep changed %zu pixels from %s, beyond the lamp\n", count,
                        text(area).c_str()),
                ++failures;
        else
            std::printf("ok the sweep lights the phaser's lamp (%zu pixels within %s)\n", count,
                        text(area).c_str());
    }
    if (!lit)
        std::printf("FAIL the phaser's lamp did not follow the sweep\n"), ++failures;
    instance.stop();

    instance.controller().setParamNormalized(phaser, 0.0);
    pump(200);
    Pixels off;
    capture(open.panel, open.width, open.height, off);
    std::size_t count = 0;
    const auto area = differingArea(after, off, count);
    if (count == 0 || !inside(area, phaserControls))
        std::printf("FAIL the host's switching the phaser off changed %zu pixels within %s\n", count,
                    text(area).c_str()),
            ++failures;
    else
        std::printf("ok the host's switching the phaser off shows within its switch and lamp (%zu pixels)\n",
                    count);
    return failures == 0 ? 0 : 1;
}

// ---- tuning menu ------------------------------------------------------------------------------------

/** A visible top-level window of a thread with a class name (and a title, when one is given). */
HWND findWindow(DWORD thread, const wchar_t* className, const wchar_t* title = nullptr)
{
    struct Search
    {
        const wchar_t* className;
        const wchar_t* title;
        HWND found;
    } search{className, title, nullptr};
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM data) -> BOOL
        {
            auto& s = *reinterpret_cast<Search*>(data);
            wchar_t name[64]{}, text[256]{};
            GetClassNameW(window, name, 64);
            GetWindowTextW(window, text, 256);
            if (IsWindowVisible(window) && std::wstring(name) == s.className &&
                (s.title == nullptr || std::wstring(text) == s.title))
            {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

/** Waits up to ten seconds for a window; null if none came. */
HWND waitForWindow(DWORD thread, const wchar_t* className, const wchar_t* title = nullptr)
{
    for (int i = 0; i < 400; ++i)
    {
        if (const auto window = findWindow(thread, className, title))
            return window;
        Sleep(25);
    }
    return nullptr;
}

std::wstring wideOf(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, result.data(), length);
    result.resize(result.size() - 1);
    return result;
}

/** The message of a message box: the longest text among its static controls. */
std::wstring longestStaticText(HWND box)
{
    std::wstring longest;
    for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child != nullptr;
         child = FindWindowExW(box, child, L"Static", nullptr))
    {
        wchar_t text[2048]{};
        GetWindowTextW(child, text, 2048);
        if (std::wcslen(text) > longest.size())
            longest = text;
    }
    return longest;
}

/** What a player does, from another thread while the view's thread runs the menu and the dialogs:
    choose "Load Scale" in the right-click menu, give the file in the dialog, and close the message box
    that a refusal shows, keeping its text. */
struct Player
{
    DWORD viewThread = 0;
    std::wstring file;
    bool expectRefusal = false;
    std::atomic<bool> done{false};
    std::wstring refusal;
    std::string failure;

    void run()
    {
        act();
        done = true;
    }

    void act()
    {
        const auto menu = waitForWindow(viewThread, L"#32768");
        if (menu == nullptr)
            return void(failure = "the right-click menu did not open");
        // The first item, "Load Scale (.scl)...".
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        const auto dialog = waitForWindow(viewThread, L"#32770", L"Load Scale");
        if (dialog == nullptr)
            return void(failure = "the file dialog did not open");
        // The file name box of the system's dialog (its combo box, or its plain edit box).
        if (!SetDlgItemTextW(dialog, 0x47c, file.c_str()))
            SetDlgItemTextW(dialog, 0x480, file.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        if (!expectRefusal)
            return;
        const auto box = waitForWindow(viewThread, L"#32770", L"Tuning Not Loaded");
        if (box == nullptr)
            return void(failure = "no message box refused the file");
        refusal = longestStaticText(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
};

/** The text of the tuning kept in the component's state, found by a line of the scale file. */
bool stateHolds(HostedInstance& instance, const std::string& text)
{
    const auto bytes = instance.saveState();
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

/** The scale file's description (its first line that is not a comment). */
std::string descriptionOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '!')
        {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            return line;
        }
    return {};
}

bool loadThroughMenu(OpenView& open, const std::string& file, bool expectRefusal, std::wstring& refusal,
                     std::string& why)
{
    Player player;
    player.viewThread = GetCurrentThreadId();
    player.file = wideOf(file);
    // The dialog takes the system's separators.
    for (auto& c : player.file)
        if (c == L'/')
            c = L'\\';
    player.expectRefusal = expectRefusal;
    std::thread hand([&player] { player.run(); });
    // The right button's click on the panel's background, below the logo.
    PostMessageW(open.panel, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 200));
    PostMessageW(open.panel, WM_RBUTTONUP, 0, MAKELPARAM(20, 200));
    // The menu and the dialogs run their own loops inside this pump, until the player is done.
    for (int i = 0; i < 600 && !player.done; ++i)
        pump(50);
    hand.join();
    pump(500);
    refusal = player.refusal;
    why = player.failure;
    return why.empty();
}

int tuningMenu(HostedInstance& instance, const std::string& good, const std::string& bad)
{
    std::string why;
    OpenView open;
    if (!open.open(instance, 1.0f, why))
        return std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str()), 1;
    const auto description = descriptionOf(good);
    if (description.empty() || stateHolds(instance, description))
        return std::fprintf(stderr, "qs_vst3host: %s has no description the state lacks\n", good.c_str()), 1;

    int failures = 0;
    // The panel's controls keep the secondary button: a right-click on the cutoff knob opens nothing.
    PostMessageW(open.panel, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(94, 194));
    PostMessageW(open.panel, WM_RBUTTONUP, 0, MAKELPARAM(94, 194));
    std::thread watch(
        [&failures, thread = GetCurrentThreadId()]
        {
            Sleep(1000);
            if (const auto menu = findWindow(thread, L"#32768"))
            {
                ++failures;
                PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            }
        });
    pump(1500);
    watch.join();
    if (failures != 0)
        std::printf("FAIL a right-click on a knob opened the tuning menu\n");
    else
        std::printf("ok a right-click on a knob opens no menu\n");

    std::wstring refusal;
    if (!loadThroughMenu(open, good, false, refusal, why))
        std::printf("FAIL load %s: %s\n", good.c_str(), why.c_str()), ++failures;
    else if (!stateHolds(instance, description))
        std::printf("FAIL load %s: the state does not hold the scale \"%s\"\n", good.c_str(),
                    description.c_str()),
            ++failures;
    else
        std::printf("ok the menu loads %s (\"%s\")\n", good.c_str(), description.c_str());

    if (!loadThroughMenu(open, bad, true, refusal, why))
        std::printf("FAIL refuse %s: %s\n", bad.c_str(), why.c_str()), ++failures;
    else if (refusal.empty())
        std::printf("FAIL refuse %s: the message box gives no reason\n", bad.c_str()), ++failures;
    else if (!stateHolds(instance, description))
        std::printf("FAIL refuse %s: the refused file replaced the scale\n", bad.c_str()), ++failures;
    else
    {
        char reason[2048]{};
        WideCharToMultiByte(CP_UTF8, 0, refusal.c_str(), -1, reason, sizeof(reason), nullptr, nullptr);
        std::printf("ok the menu refuses %s: %s\n", bad.c_str(), reason);
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int runView(IPluginFactory& factory, FUnknown& host, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& options)
{
    std::string why;
    auto instance = HostedInstance::create(factory, host, why);
    if (!instance)
        return std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str()), 1;
    const float scale =
        options.count("scale") != 0 ? static_cast<float>(std::atof(options.at("scale").c_str())) : 0.0f;
    if (options.count("program") != 0 &&
        !selectProgram(*instance, std::atoi(options.at("program").c_str()), why))
        return std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str()), 1;
    const auto& what = arguments.at(0);
    if (what == "shot" && arguments.size() == 3)
        return shot(*instance, scale, arguments[1], arguments[2], 0.005);
    if (what == "gestures" && arguments.size() == 2)
        return gestures(*instance, scale, arguments[1]);
    if (what == "timer" && arguments.size() == 10)
    {
        // timer PHASER-NUMBER LAMP(x y w h) SWITCH-AND-LAMP(x y w h), in the panel's units
        const int s = scale > 0.0f ? static_cast<int>(scale) : 1;
        const auto rect = [&](std::size_t first)
        {
            const auto at = [&](std::size_t i) { return std::atoi(arguments[first + i].c_str()) * s; };
            return RECT{at(0), at(1), at(0) + at(2), at(1) + at(3)};
        };
        return timer(*instance, scale, static_cast<Vst::ParamID>(std::atoll(arguments[1].c_str())), rect(2),
                     rect(6));
    }
    if (what == "tuning" && arguments.size() == 3)
        return tuningMenu(*instance, arguments[1], arguments[2]);
    return std::fprintf(stderr,
                        "qs_vst3host: view shot OUT.bmp REFERENCE.png | gestures CASES | tuning GOOD BAD\n"),
           2;
}
} // namespace vst3host
