/*
 * Checks the plug-in's editor panel without opening a window: the pictures against the panel
 * model, the picture sets by scale, the composed pixels and the view's size. A canvas takes one
 * frame number per control and composes them into a pixel buffer that the tests read directly.
 * Where controller values are needed, a controller is started with a host application, wrapped as
 * a sound and read through a panel model.
 */
#include "Vst3TestHost.h"

#include "vst3/Controller.h"
#include "vst3/PanelCanvas.h"
#include "vst3/PanelView.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;

namespace
{
/** A controller of the module, initialised as a host does. */
struct TestController
{
    // The host is made by its member initialiser before this body runs, so it exists when the
    // controller is initialised with it.
    TestController()
    {
        controller = owned(new vst3::Controller());
        controller->initialize(host);
    }
    // terminate() runs before the members are destroyed, while the controller and its host are
    // both still held.
    ~TestController() { controller->terminate(); }

    IPtr<Vst::HostApplication> host = owned(new Vst::HostApplication());
    IPtr<vst3::Controller> controller;
};

/** Where a picture's pixels differ, as a rectangle in pixels; empty (right <= left) when alike. */
RECT differingArea(const vst3::PanelCanvas& a, const std::vector<std::uint32_t>& b)
{
    // Starts inside out, with left and top at the far edges and right and bottom at 0, so the
    // first differing pixel sets all four. A single difference at (5, 7) gives 5, 7, 6, 8: right
    // and bottom lie one past the pixel.
    RECT area{a.width(), a.height(), 0, 0};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixels()[static_cast<std::size_t>(y) * a.width() + x] !=
                b[static_cast<std::size_t>(y) * a.width() + x])
            {
                area.left = std::min<LONG>(area.left, x);
                area.top = std::min<LONG>(area.top, y);
                area.right = std::max<LONG>(area.right, x + 1);
                area.bottom = std::max<LONG>(area.bottom, y + 1);
            }
    return area;
}
} // namespace

TEST(Vst3PanelView, EveryControlOfTheModelHasItsPictures)
{
    for (const auto& control : panel::controls())
    {
        const auto* pictures = vst3::PanelCanvas::picturesOf(control);
        // A missing picture ends the test here, since the lines below read through the pointer.
        ASSERT_NE(pictures, nullptr) << control.name;
        // The pictures were drawn at the model's bounds and with its frames.
        EXPECT_EQ(pictures->sheet.frames, control.frames) << control.name;
        EXPECT_EQ(pictures->sheet.bounds.x, control.bounds.x) << control.name;
        EXPECT_EQ(pictures->sheet.bounds.y, control.bounds.y) << control.name;
        EXPECT_EQ(pictures->sheet.bounds.width, control.bounds.width) << control.name;
        EXPECT_EQ(pictures->sheet.bounds.height, control.bounds.height) << control.name;
    }
}

TEST(Vst3PanelView, PicturesDecodeAtBothScales)
{
    for (const int scale : {1, 2})
    {
        const auto set = vst3::PictureSet::get(scale);
        ASSERT_NE(set, nullptr) << scale;
        const auto& background = (*set)[vst3::backgroundPicture];
        EXPECT_EQ(background.width, vst3::pictureWidth * scale);
        EXPECT_EQ(background.height, vst3::pictureHeight * scale);
        // Decoded once and shared while in use.
        EXPECT_EQ(vst3::PictureSet::get(scale), set);
    }
    EXPECT_EQ(vst3::PictureSet::get(3), nullptr);
}

TEST(Vst3PanelView, ComposingTheControllersValuesAllocatesNothing)
{
    TestController test;
    vst3::ControllerSound sound(*test.controller);
    panel::Model model(sound);
    vst3::PanelCanvas canvas(vst3::PictureSet::get(2));
    vst3::PanelFrames frames{};
    // The count starts after the controller, the model and the canvas are built, so the rounds
    // cover just reading frames and composing.
    const auto before = vst3test::allocations.load();
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < panel::numControls; ++i)
            frames[static_cast<std::size_t>(i)] = model.frameOf(i, 0.5f);
        canvas.compose(frames);
    }
    EXPECT_EQ(vst3test::allocations.load(), before);
    // Every pixel opaque: nothing of the host's window shows through.
    for (int i = 0; i < canvas.width() * canvas.height(); ++i)
        ASSERT_EQ(canvas.pixels()[i] >> 24, 0xffu) << i;
}

TEST(Vst3PanelView, AFrameChangesOnlyItsControlsPixels)
{
    // One control's frame at a time: the pixels that change lie within its bounds (a fader's slot
    // and cap, a knob with its shadow, a lamp's glow), at both scales.
    for (const int scale : {1, 2})
    {
        vst3::PanelCanvas canvas(vst3::PictureSet::get(scale));
        vst3::PanelFrames rest{};
        canvas.compose(rest);
        // A copy is kept because the canvas composes into its own pixels again for each control.
        const std::vector<std::uint32_t> atRest(canvas.pixels(),
                                                canvas.pixels() + canvas.width() * canvas.height());
        for (int i = 0; i < panel::numControls; ++i)
        {
            const auto& control = panel::controls()[static_cast<std::size_t>(i)];
            // Starting from the rest frames puts the control of the previous turn back to frame 0,
            // so the difference from the rest picture is this control's alone.
            auto frames = rest;
            frames[static_cast<std::size_t>(i)] = control.frames - 1;
            canvas.compose(frames);
            const auto area = differingArea(canvas, atRest);
            // Without this an unchanged picture would pass the four checks below: its area has
            // left and top at the far edges and right and bottom at 0.
            ASSERT_LT(area.left, area.right) << control.name << " shows the same at its first and last frame";
            EXPECT_GE(area.left, control.bounds.x * scale) << control.name;
            EXPECT_GE(area.top, control.bounds.y * scale) << control.name;
            EXPECT_LE(area.right, control.bounds.right() * scale) << control.name;
            EXPECT_LE(area.bottom, control.bounds.bottom() * scale) << control.name;
        }
    }
}

TEST(Vst3PanelView, SizeIsFixedAndFollowsTheHostsScale)
{
    TestController test;
    auto view = owned(test.controller->createView(Vst::ViewType::kEditor));
    ASSERT_TRUE(view);
    EXPECT_EQ(test.controller->createView("other"), nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    EXPECT_NE(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->canResize(), kResultFalse);
    FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
    ASSERT_TRUE(scaling);
    // 2x from a scale of 1.5 on, else 1x; the size is the panel's at that scale whatever is asked.
    const struct
    {
        float factor;
        int width, height;
    } cases[]{{1.0f, 1236, 470}, {1.25f, 1236, 470}, {1.5f, 2472, 940}, {2.0f, 2472, 940}, {3.0f, 2472, 940}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(scaling->setContentScaleFactor(c.factor), kResultTrue);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultTrue);
        EXPECT_EQ(size.getWidth(), c.width) << c.factor;
        EXPECT_EQ(size.getHeight(), c.height) << c.factor;
        // A request of 490 by 280 is overwritten with the fixed size and still answered with
        // kResultTrue.
        ViewRect asked{10, 20, 500, 300};
        ASSERT_EQ(view->checkSizeConstraint(&asked), kResultTrue);
        EXPECT_EQ(asked.getWidth(), c.width);
        EXPECT_EQ(asked.getHeight(), c.height);
    }
    // Zero lies below 1.5 but is refused, not taken as 1x.
    EXPECT_NE(scaling->setContentScaleFactor(0.0f), kResultTrue);
}
