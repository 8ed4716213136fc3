#include "vst3/TuningMenu.h"

#include "tuning/Tuning.h"
#include "ui/TuningMenuText.h"
#include "vst3/Instance.h"
#include "vst3/WideText.h"

#include <commdlg.h>

#include <optional>
#include <vector>

namespace vst3
{
namespace
{
/** The file's name without its folder, as reasons name it. */
std::string fileName(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"\\/");
    return narrow(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

/** The system's words for an error code, without the line break it ends with. */
std::string systemMessage(DWORD error)
{
    wchar_t buffer[512]{};
    const auto length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                       error, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::wstring text(buffer, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : narrow(text);
}

std::string refuse(HWND owner, const std::string& reason)
{
    MessageBoxW(owner, widen(reason).c_str(), L"Tuning Not Loaded", MB_OK | MB_ICONWARNING);
    return reason;
}

/** A tuning file's text, no more than the tuning module takes (one byte more, so that an outsized
    file is refused by the module's own check); the reason when it cannot be read. */
std::optional<std::string> readTuningFile(const std::wstring& path, std::string& why)
{
    const auto name = fileName(path);
    const auto attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return why = name + ": cannot be read (a folder)", std::nullopt;
    const auto file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return why = name + ": cannot be read (" + systemMessage(GetLastError()) + ")", std::nullopt;
    // Only a file on a disk: reading a pipe or a device waits for a writer, on the window's thread.
    if (GetFileType(file) != FILE_TYPE_DISK)
    {
        CloseHandle(file);
        return why = name + ": cannot be read (not a regular file)", std::nullopt;
    }
    std::string text(tuning::Limits::maxFileBytes + 1, '\0');
    std::size_t total = 0;
    DWORD got = 0;
    while (total < text.size() &&
           ReadFile(file, text.data() + total, static_cast<DWORD>(text.size() - total), &got, nullptr) &&
           got > 0)
        total += got;
    const auto error = GetLastError();
    CloseHandle(file);
    if (total == 0 && error != ERROR_SUCCESS && error != ERROR_HANDLE_EOF)
        return why = name + ": cannot be read (" + systemMessage(error) + ")", std::nullopt;
    text.resize(total);
    return text;
}

/** The path the player picks in the system's file dialog, or empty. */
std::wstring chooseFile(HWND owner, const wchar_t* title, const wchar_t* filter)
{
    std::vector<wchar_t> path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = title;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    return GetOpenFileNameW(&dialog) ? std::wstring(path.data()) : std::wstring();
}

std::string take(HWND owner, tuning::Reading reading, Instance& instance)
{
    if (!reading.tuning)
        return refuse(owner, reading.problem);
    instance.setTuning(std::move(*reading.tuning));
    return {};
}
} // namespace

std::string TuningMenu::loadScale(HWND owner, const std::wstring& path, Instance& instance)
{
    std::string why;
    const auto text = readTuningFile(path, why);
    if (!text)
        return refuse(owner, why);
    const auto name = fileName(path);
    return take(owner, tuning::read({name, *text}), instance);
}

std::string TuningMenu::loadMapping(HWND owner, const std::wstring& path, Instance& instance)
{
    const auto current = instance.getTuning();
    const auto name = fileName(path);
    // A mapping for the divider tuning is refused before its file is read.
    if (current.isDividerTuning())
        return take(owner, tuning::readMapping(current, {name, {}}), instance);
    std::string why;
    const auto text = readTuningFile(path, why);
    if (!text)
        return refuse(owner, why);
    return take(owner, tuning::readMapping(current, {name, *text}), instance);
}

std::vector<TuningMenu::Entry> TuningMenu::entries(const Instance& instance)
{
    const auto current = instance.getTuning();
    const bool divider = current.isDividerTuning();
    std::vector<Entry> menu{
        {MF_STRING, loadScaleItem, widen(panel::tuningMenu::loadScaleText)},
        {MF_STRING | (divider ? MF_GRAYED : 0u), loadMappingItem, widen(panel::tuningMenu::loadMappingText)},
        {MF_SEPARATOR, 0, {}},
        {MF_STRING | (divider ? MF_CHECKED : 0u), dividerTuningItem, widen(tuning::dividerTuningName)}};
    if (!divider)
        menu.push_back({MF_STRING | MF_CHECKED, currentTuningItem, widen(current.name)});
    // The host opened a state whose tuning the dividers cannot play: the player hears the divider
    // tuning and learns why here, where tunings are chosen, one line to an item.
    const auto lines = panel::tuningMenu::stateTuningProblemLines(instance.getStateTuningProblem());
    if (!lines.empty())
        menu.push_back({MF_SEPARATOR, 0, {}});
    for (const auto& line : lines)
        menu.push_back({MF_STRING | MF_GRAYED, stateTuningProblemItem, widen(line)});
    return menu;
}

void TuningMenu::show(HWND owner, int screenX, int screenY, Instance& instance)
{
    auto* menu = CreatePopupMenu();
    for (const auto& entry : entries(instance))
        AppendMenuW(menu, entry.flags, entry.item,
                    entry.flags == MF_SEPARATOR ? nullptr : entry.text.c_str());
    const auto item =
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screenX, screenY, 0, owner, nullptr);
    DestroyMenu(menu);

    switch (item)
    {
    case loadScaleItem:
        if (const auto path =
                chooseFile(owner, L"Load Scale", L"Scala scale (*.scl)\0*.scl\0All files\0*.*\0");
            !path.empty())
            loadScale(owner, path, instance);
        break;
    case loadMappingItem:
        if (const auto path = chooseFile(owner, L"Load Keyboard Mapping",
                                         L"Keyboard mapping (*.kbm)\0*.kbm\0All files\0*.*\0");
            !path.empty())
            loadMapping(owner, path, instance);
        break;
    case dividerTuningItem:
        instance.setTuning(tuning::dividerTuning());
        break;
    default:
        break;
    }
}
} // namespace vst3
