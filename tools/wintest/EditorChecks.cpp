// The editor as a Windows host shows it: the controller's view attached to a plain top-level
// window, shown, resized, painted, clicked and closed, with the host's message loop running and
// every parameter watched through the controller. Needs a display (Wine's x11 driver on Xvfb).

#include "WinTest.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

using namespace Steinberg;

namespace
{
// The window's design: 1180 x 720, resizable from 885 x 540 to 2360 x 1440 at the same aspect.
constexpr int designWidth = 1180, designHeight = 720;
constexpr int smallestWidth = 885, smallestHeight = 540;
constexpr int largestWidth = 2360, largestHeight = 1440;

// Design-space places the checks look at (the editor's layout table).
struct DesignRect
{
    double x, y, w, h;
};
constexpr DesignRect coreDisplay { 450, 30, 280, 320 };
constexpr DesignRect titleText { 244, 572, 692, 44 };
constexpr DesignRect cpuSaverTab { 882, 32, 94, 27 };
// an effect toggle's status light: 16 units in from the right of the 184-wide toggle, centred
// vertically; the toggles stand 33 apart from y = 568
constexpr double lightX = 954 + 0.8 + 182.4 - 16, firstLightY = 568 + 12.5, toggleSpacing = 33;
constexpr std::uint32_t backgroundTopLeft = 0x0b0e15;

// A step that takes longer than this counts as a hang.
constexpr auto hangLimit = std::chrono::seconds (10);

// Ends the process when a step of the editor hangs, naming the step: a hung host is a failed test.
class Watchdog
{
public:
    Watchdog() : thread ([this] { watch(); }) {}

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_all();
        thread.join();
    }

    void step (const char* what)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = what;
        deadline = std::chrono::steady_clock::now() + hangLimit;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! finished)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::printf ("  FAIL  %s did not finish within 10 seconds\n", current);
                std::fflush (stdout);
                TerminateProcess (GetCurrentProcess(), 3);
            }
            wake.wait_for (lock, std::chrono::milliseconds (100));
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    const char* current = "opening the editor";
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + hangLimit;
    std::thread thread;
};

// The host's own window: a plain top-level window whose client area holds the view.
class HostWindow
{
public:
    HostWindow()
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.hCursor = LoadCursorW (nullptr, reinterpret_cast<LPCWSTR> (IDC_ARROW));
        windowClass.lpszClassName = className;
        RegisterClassExW (&windowClass);

        handle = CreateWindowExW (0, className, L"Vessane Tirel", style, 0, 0, designWidth, designHeight,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    }

    ~HostWindow()
    {
        if (handle != nullptr)
            DestroyWindow (handle);
        UnregisterClassW (className, GetModuleHandleW (nullptr));
    }

    // Makes the client area exactly the view's size, as a host does before onSize.
    void setClientSize (int width, int height)
    {
        RECT outer { 0, 0, width, height };
        AdjustWindowRectEx (&outer, style, FALSE, 0);
        SetWindowPos (handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    std::vector<HWND> children() const
    {
        std::vector<HWND> found;
        EnumChildWindows (handle, [] (HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*> (list)->push_back (child);
            return TRUE;
        }, reinterpret_cast<LPARAM> (&found));
        return found;
    }

    // Paints everything that waits to be painted, then lets the view's own repaints run.
    Picture picture() const
    {
        RedrawWindow (handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pumpMessages (50);
        return Picture::capture (handle);
    }

    HWND handle = nullptr;

private:
    static constexpr const wchar_t* className = L"VessaneWinTestHostWindow";
    static constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
};

// The frame the view asks to resize its window through: the host resizes, then calls onSize.
class PlugFrame : public HostObject<IPlugFrame>
{
public:
    explicit PlugFrame (HostWindow& w) : HostObject (IPlugFrame_iid), window (w) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        window.setClientSize (newSize->getWidth(), newSize->getHeight());
        return view->onSize (newSize);
    }

private:
    HostWindow& window;
};

// What the controller tells the host about edits.
class ComponentHandler : public HostObject<Vst::IComponentHandler>
{
public:
    ComponentHandler() : HostObject (Vst::IComponentHandler_iid) {}

    struct Edit
    {
        Vst::ParamID id;
        Vst::ParamValue value;
    };
    std::vector<Edit> edits;

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        edits.push_back ({ id, value });
        return kResultOk;
    }
};

// A parameter's VST3 ID as the framework derives it from the parameter's string ID: the string's
// 31-hash with the top bit cleared.
Vst::ParamID parameterId (const char* stringId)
{
    std::uint32_t hash = 0;
    for (const auto* c = stringId; *c != 0; ++c)
        hash = 31 * hash + static_cast<unsigned char> (*c);
    return hash & 0x7fffffffu;
}

// Every parameter as the controller shows it.
struct Parameters
{
    std::vector<Vst::ParameterInfo> infos;
    std::vector<Vst::ParamValue> values;

    static Parameters read (Vst::IEditController& controller)
    {
        Parameters p;
        const auto count = controller.getParameterCount();
        p.infos.resize (static_cast<size_t> (count));
        for (int32 i = 0; i < count; ++i)
        {
            controller.getParameterInfo (i, p.infos[static_cast<size_t> (i)]);
            p.values.push_back (controller.getParamNormalized (p.infos[static_cast<size_t> (i)].id));
        }
        return p;
    }

    // The normalised value of the parameter with this string ID, -1 when there is none.
    Vst::ParamValue valueOf (const char* stringId) const
    {
        for (size_t i = 0; i < infos.size(); ++i)
            if (infos[i].id == parameterId (stringId))
                return values[i];
        return -1.0;
    }

    // "Title old -> new" for each parameter that differs in other, or "" when none does.
    std::string changesIn (const Parameters& other) const
    {
        std::string changes;
        for (size_t i = 0; i < values.size() && i < other.values.size(); ++i)
        {
            if (values[i] == other.values[i])
                continue;
            char line[64];
            std::snprintf (line, sizeof (line), " %.6f -> %.6f", values[i], other.values[i]);
            changes += (changes.empty() ? "" : "; ") + toUtf8 (infos[i].title) + line;
        }
        if (values.size() != other.values.size())
            changes += "; the parameter count changed";
        return changes;
    }
};

// The place's pixel in a window of the given scale (the design fills the window: no margins).
struct Scaled
{
    double scale;
    int x (double designX) const { return static_cast<int> (std::floor (designX * scale)); }
    int y (double designY) const { return static_cast<int> (std::floor (designY * scale)); }
};

bool isGreenLight (std::uint32_t p)
{
    const auto r = Picture::red (p), g = Picture::green (p), b = Picture::blue (p);
    return g >= 160 && g > r + 60 && g > b + 40;
}

std::string rgbText (std::uint32_t p)
{
    char text[16];
    std::snprintf (text, sizeof (text), "#%06X", static_cast<unsigned> (p & 0xffffff));
    return text;
}

int countDifferences (const Picture& a, const Picture& b, const DesignRect& area, Scaled s)
{
    int differing = 0;
    for (int y = s.y (area.y); y < s.y (area.y + area.h) && y < a.height; ++y)
        for (int x = s.x (area.x); x < s.x (area.x + area.w) && x < a.width; ++x)
            differing += (a.at (x, y) & 0xffffff) != (b.at (x, y) & 0xffffff);
    return differing;
}

// "Vessane Tirel" in near-white at height 21 lights about 330 pixels at 1180 x 720; a face that is
// missing or falls back to a tiny bitmap font lights a handful.
void checkTitle (CheckLog& log, const Picture& picture, const std::string& size)
{
    const Scaled s { static_cast<double> (picture.width) / designWidth };
    int lit = 0;
    for (int y = s.y (titleText.y); y < s.y (titleText.y + titleText.h) && y < picture.height; ++y)
        for (int x = s.x (titleText.x); x < s.x (titleText.x + titleText.w) && x < picture.width; ++x)
            lit += Picture::green (picture.at (x, y)) >= 200;
    log.expect (lit >= 150 * s.scale * s.scale, size + ": the title's text is drawn at its size (" + std::to_string (lit) + " bright pixels)");
}

// The picture shows a drawn editor: the dark background, a real image, the title's text and the
// effect lights as the parameters set them.
void checkPicture (CheckLog& log, const Picture& picture, const std::string& size,
                   const Parameters& parameters, const std::wstring& file)
{
    if (! log.expect (! picture.empty(), "the window at " + size + " can be read back"))
        return;
    log.expect (picture.writePng (file), "wrote " + narrow (file));

    const auto corner = picture.at (0, 0);
    const bool darkCorner = std::abs (Picture::red (corner) - static_cast<int> (backgroundTopLeft >> 16)) <= 4
                         && std::abs (Picture::green (corner) - static_cast<int> ((backgroundTopLeft >> 8) & 0xff)) <= 4
                         && std::abs (Picture::blue (corner) - static_cast<int> (backgroundTopLeft & 0xff)) <= 4;
    log.expect (darkCorner, size + ": the top-left pixel is the background's dark blue " + rgbText (backgroundTopLeft)
                                + " (" + rgbText (corner) + ")");

    std::set<std::uint32_t> colours;
    for (const auto p : picture.pixels)
        colours.insert (p & 0xffffff);
    log.expect (colours.size() > 1000, size + ": not one flat colour (" + std::to_string (colours.size()) + " colours)");

    checkTitle (log, picture, size);

    const Scaled s { static_cast<double> (picture.width) / designWidth };
    const char* toggles[] = { "chorus", "ensemble", "dimension", "reverb" };
    for (int i = 0; i < 4; ++i)
    {
        const auto pixel = picture.at (s.x (lightX), s.y (firstLightY + toggleSpacing * i));
        const auto value = parameters.valueOf (toggles[i]);
        const bool on = value >= 0.5;
        log.expect (value >= 0.0 && isGreenLight (pixel) == on,
                    size + ": the " + toggles[i] + " toggle's light is " + (on ? "green (on)" : "not green (off)")
                        + " (" + rgbText (pixel) + ")");
    }
}
} // namespace

void pumpMessages (int milliseconds)
{
    const auto end = GetTickCount64() + static_cast<ULONGLONG> (milliseconds);
    for (auto now = GetTickCount64(); now < end; now = GetTickCount64())
    {
        MsgWaitForMultipleObjects (0, nullptr, FALSE, static_cast<DWORD> (end - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
    }
}

namespace
{
// Gives each of the instrument's own parameters a value of its own through the controller, as
// automation or a reopened project does: on one of its steps, away from its current value, from
// the middle (where the knobs start) and from the output ring's starting value. Returns how many.
int setDistinctiveValues (Vst::IEditController& controller)
{
    int set = 0;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        const auto notOwn = Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsReadOnly;
        if (controller.getParameterInfo (i, info) != kResultOk || (info.flags & Vst::ParameterInfo::kCanAutomate) == 0
            || (info.flags & notOwn) != 0)
            continue; // the framework's Bypass, program and MIDI-controller parameters

        const auto current = controller.getParamNormalized (info.id);
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            const auto golden = 0.6180339887 * (i + attempt);
            auto value = 0.1 + 0.8 * (golden - std::floor (golden));
            if (info.stepCount > 0)
                value = std::round (value * info.stepCount) / info.stepCount;
            if (std::abs (value - current) > 0.01 && std::abs (value - 0.5) > 0.01 && std::abs (value - 0.818) > 0.01)
            {
                set += controller.setParamNormalized (info.id, value) == kResultOk;
                break;
            }
        }
    }
    return set;
}

// the view's size as the host reads it, "" when getSize fails
std::string sizeOf (IPlugView& view)
{
    ViewRect size;
    return view.getSize (&size) == kResultOk ? std::to_string (size.getWidth()) + " x " + std::to_string (size.getHeight()) : std::string();
}

// The host's side of an editor: its window and frame, the edits it is told of, and a watchdog.
class EditorHost
{
public:
    EditorHost (CheckLog& l, Vst::IEditController& c) : log (l), controller (c), frame (window)
    {
        controller.setComponentHandler (&handler);
    }

    ~EditorHost() { controller.setComponentHandler (nullptr); }

    HostWindow window;
    Watchdog watchdog;

    // Every parameter now; edits are counted from here on.
    Parameters mark()
    {
        handler.edits.clear();
        return Parameters::read (controller);
    }

    void expectNoChangeSince (const Parameters& before, const std::string& what)
    {
        const auto changes = before.changesIn (Parameters::read (controller));
        log.expect (changes.empty(), what + " changed no parameter" + (changes.empty() ? std::string() : ": " + changes));
        log.expect (handler.edits.empty(), what + " sent no edit to the host (" + std::to_string (handler.edits.size()) + " performEdit calls)");
    }

    bool toldOf (const char* stringId, Vst::ParamValue value) const
    {
        for (const auto& edit : handler.edits)
            if (edit.id == parameterId (stringId) && std::abs (edit.value - value) < 1.0e-6)
                return true;
        return false;
    }

    // Attaches the view to the window at the design size, shows it and runs the message loop.
    void open (IPlugView& view, int milliseconds)
    {
        window.setClientSize (designWidth, designHeight);
        log.expect (view.setFrame (&frame) == kResultOk, "setFrame");
        watchdog.step ("attached");
        log.expect (view.attached (window.handle, kPlatformTypeHWND) == kResultOk, "attached to the window's HWND");
        ShowWindow (window.handle, SW_SHOWNORMAL);
        UpdateWindow (window.handle);
        watchdog.step ("the message loop with the editor open");
        pumpMessages (milliseconds);

        const auto children = window.children();
        log.expect (! children.empty() && IsWindowVisible (children.front()),
                    "the view put a visible child window into it (" + std::to_string (children.size()) + ")");
    }

    // removed, then the view released, as a host closes the editor.
    void close (IPlugView& view)
    {
        watchdog.step ("removed");
        log.expect (view.removed() == kResultOk, "removed");
        pumpMessages (100);
        log.expect (window.children().empty(), "no window of the view is left in the host's window");
        log.expect (view.setFrame (nullptr) == kResultOk, "setFrame(nullptr)");
        watchdog.step ("releasing the view");
        view.release();
        pumpMessages (100);
        watchdog.step ("closing the host window");
    }

    // A left click at a design-space point of a window at the design size, as Win32 mouse messages
    // to the innermost window under it.
    void click (double designX, double designY)
    {
        const Scaled s { 1.0 };
        POINT point { s.x (designX), s.y (designY) };
        HWND target = window.handle;
        for (HWND deeper; (deeper = RealChildWindowFromPoint (target, point)) != nullptr && deeper != target; target = deeper)
            MapWindowPoints (target, deeper, &point, 1);
        log.expect (target != window.handle, "the point lies in the view's window");

        const auto position = MAKELPARAM (point.x, point.y);
        PostMessageW (target, WM_MOUSEMOVE, 0, position);
        pumpMessages (50);
        PostMessageW (target, WM_LBUTTONDOWN, MK_LBUTTON, position);
        pumpMessages (50);
        PostMessageW (target, WM_LBUTTONUP, 0, position);
        pumpMessages (200);
    }

    // The host resizes its window and tells the view, which must follow.
    void resize (IPlugView& view, int width, int height)
    {
        const auto name = std::to_string (width) + " x " + std::to_string (height);
        ViewRect asked (0, 0, width, height);
        window.setClientSize (width, height);
        log.expect (view.onSize (&asked) == kResultTrue, "onSize to " + name);
        pumpMessages (200);

        RECT client {};
        const auto children = window.children();
        if (! children.empty())
            GetClientRect (children.front(), &client);
        log.expect (client.right == width && client.bottom == height,
                    "the view's window follows to " + name + " (" + std::to_string (client.right) + " x " + std::to_string (client.bottom) + ")");
        const auto sizeNow = sizeOf (view);
        log.expect (sizeNow == name, "getSize gives " + name + " (" + sizeNow + ")");
    }

private:
    CheckLog& log;
    Vst::IEditController& controller;
    PlugFrame frame;
    ComponentHandler handler;
};

void checkSizes (CheckLog& log, IPlugView& view)
{
    log.expect (view.isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "isPlatformTypeSupported(\"HWND\")");
    log.expect (view.canResize() == kResultTrue, "canResize says yes");
    const auto firstSize = sizeOf (view);
    log.expect (firstSize == "1180 x 720", "getSize gives 1180 x 720 at first (" + firstSize + ")");

    struct Constraint
    {
        int askedWidth, askedHeight, width, height;
    };
    for (const auto& c : { Constraint { 100, 100, smallestWidth, smallestHeight },
                           Constraint { 4000, 4000, largestWidth, largestHeight },
                           Constraint { designWidth, designHeight, designWidth, designHeight } })
    {
        ViewRect asked (0, 0, c.askedWidth, c.askedHeight);
        const auto ok = view.checkSizeConstraint (&asked) == kResultTrue;
        const auto given = std::to_string (asked.getWidth()) + " x " + std::to_string (asked.getHeight());
        log.expect (ok && asked.getWidth() == c.width && asked.getHeight() == c.height,
                    "checkSizeConstraint brings " + std::to_string (c.askedWidth) + " x " + std::to_string (c.askedHeight)
                        + " to " + std::to_string (c.width) + " x " + std::to_string (c.height) + " (" + given + ")");
    }
}
} // namespace

void checkEditor (CheckLog& log, Vst::IEditController& controller, const std::wstring& pictureFolder)
{
    EditorHost host (log, controller);
    log.expect (host.window.handle != nullptr, "a top-level host window");
    const auto atStart = host.mark();

    log.section ("editor view");
    auto* view = controller.createView (Vst::ViewType::kEditor);
    if (! log.expect (view != nullptr, "createView(\"editor\") returns a view"))
        return;
    checkSizes (log, *view);

    log.section ("editor open in a window");
    host.open (*view, 1000);

    // pictures at both ends of a host's resizing, and the animation of the core display
    host.watchdog.step ("painting the editor");
    const auto folder = pictureFolder + L"\\";
    auto pictureAt = [&] (int width, int height) {
        const auto name = std::to_string (width) + "x" + std::to_string (height);
        const auto picture = host.window.picture();
        checkPicture (log, picture, name, atStart, folder + L"windows-editor-" + std::wstring (name.begin(), name.end()) + L".png");
        return picture;
    };
    const auto first = pictureAt (designWidth, designHeight);
    if (! first.empty())
    {
        int differing = 0, waited = 0;
        for (; differing == 0 && waited < 1000; waited += 100)
        {
            pumpMessages (100);
            const auto later = host.window.picture();
            if (later.width == first.width && later.height == first.height)
                differing = countDifferences (first, later, coreDisplay, Scaled { 1.0 });
        }
        log.expect (differing > 0, "the ensemble-core display moves: " + std::to_string (differing) + " of its pixels changed within "
                                       + std::to_string (waited) + " ms");
    }

    log.section ("editor resized by the host");
    host.watchdog.step ("resizing the editor");
    host.resize (*view, smallestWidth, smallestHeight);
    pictureAt (smallestWidth, smallestHeight);
    host.resize (*view, designWidth, designHeight);

    log.section ("parameters while the editor opened and resized");
    host.expectNoChangeSince (atStart, "opening and resizing");

    log.section ("a click on CPU SAVER");
    host.watchdog.step ("clicking CPU SAVER");
    host.click (cpuSaverTab.x + cpuSaverTab.w / 2, cpuSaverTab.y + cpuSaverTab.h / 2);
    const auto performanceMode = controller.getParamNormalized (parameterId ("performanceMode"));
    const auto cpuSaver = controller.getParamNormalized (parameterId ("cpuSaver"));
    log.expect (std::abs (performanceMode - 2.0 / 3.0) < 1.0e-6, "performanceMode is 2 of 0..3 (normalised " + std::to_string (performanceMode) + ")");
    log.expect (cpuSaver == 1.0, "cpuSaver is on (" + std::to_string (cpuSaver) + ")");
    log.expect (host.toldOf ("performanceMode", 2.0 / 3.0) && host.toldOf ("cpuSaver", 1.0), "the host was told of both through performEdit");

    log.section ("editor closed");
    const auto beforeClosing = host.mark();
    host.close (*view);
    host.expectNoChangeSince (beforeClosing, "closing");

    // The editor must not write its own starting values either: with every parameter set by the
    // host away from them, a new editor is opened, resized and closed.
    log.section ("editor opened again after the host set every parameter");
    const auto set = setDistinctiveValues (controller);
    log.expect (set >= 385, "the host gave " + std::to_string (set) + " parameters values of their own");
    pumpMessages (200);
    const auto beforeReopening = host.mark();
    if (auto* again = controller.createView (Vst::ViewType::kEditor))
    {
        host.open (*again, 300);
        checkTitle (log, host.window.picture(), "opened again");
        host.resize (*again, smallestWidth, smallestHeight);
        host.resize (*again, designWidth, designHeight);
        host.close (*again);
    }
    else
    {
        log.expect (false, "createView(\"editor\") returns a view again");
    }
    host.expectNoChangeSince (beforeReopening, "opening again, resizing and closing");
}

void checkNothingLeftBehind (CheckLog& log)
{
    pumpMessages (300);
    int windows = 0;
    EnumThreadWindows (GetCurrentThreadId(), [] (HWND, LPARAM count) {
        ++*reinterpret_cast<int*> (count);
        return TRUE;
    }, reinterpret_cast<LPARAM> (&windows));
    log.expect (windows == 0, "the messages that followed were harmless and no window is left (" + std::to_string (windows) + ")");
}
