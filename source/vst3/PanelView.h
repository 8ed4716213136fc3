#pragma once

#include "ui/PanelModel.h"
#include "vst3/PanelCanvas.h"
#include "vst3/ProgramList.h"
#include "vst3/WindowClass.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

#include <windows.h>

#include <memory>

namespace vst3
{
class Controller;

/** The controller's values as the panel model reads and sets them: plain values from the
    controller's normalised ones, and each change told to the host as an edit. */
class ControllerSound final : public panel::Sound
{
public:
    explicit ControllerSound(Controller& c) : controller(c) {}

    float value(params::Index parameter) const override;
    int program() const override;
    void beginGesture(params::Index parameter) override;
    void setValue(params::Index parameter, float value) override;
    void endGesture(params::Index parameter) override;
    void setProgram(int program) override;

private:
    Controller& controller;
};

/** The instrument's panel in a Windows host: a child window of the host's, of the editor's fixed
    size at 1x or 2x as the display's scale asks, drawn from the panel's pictures and answering the
    mouse through the panel model. A timer brings the lamps, the program display and anything the
    host changed up to date, as the editor's does. */
class PanelView final : public Steinberg::CPluginView, public Steinberg::IPlugViewContentScaleSupport
{
public:
    explicit PanelView(Controller& owner);
    ~PanelView() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
    // IPlugViewContentScaleSupport: the host's scale for the display the window is on.
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    /** The window's pixels per panel unit: 1 or 2. */
    int scale() const { return pixelScale; }
    HWND window() const { return hwnd; }

    OBJ_METHODS(PanelView, CPluginView)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    END_DEFINE_INTERFACES(CPluginView)
    REFCOUNT_METHODS(CPluginView)

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);

    /** Loads the pictures for a scale and sizes the window; false when the module has none. */
    bool useScale(int newScale);
    /** The frames the panel should show now. */
    PanelFrames currentFrames() const;
    /** The timer: draws again when anything shown changed. */
    void tick();
    void paint();
    /** A mouse position in the window, in the panel's units. */
    float panelX(LPARAM l) const;
    float panelY(LPARAM l) const;
    void openProgramList();
    void showTuningMenu(int screenX, int screenY);

    Steinberg::IPtr<Controller> controller;
    ControllerSound sound;
    panel::Model model;
    WindowClass windowClass;
    ProgramList programList;

    HWND hwnd = nullptr;
    int pixelScale = 1;
    /** The host gave a scale; otherwise the window's DPI decides. */
    bool hostScale = false;
    std::unique_ptr<PanelCanvas> canvas;
    BITMAPINFO bitmap{};
    PanelFrames shown{};
    bool composed = false;
};
} // namespace vst3
