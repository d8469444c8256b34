#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** What a test needs to see of another process's windows on the X display, kept apart from JUCE
    (whose names clash with Xlib's macros). */
namespace td::test::x11
{
struct TopLevelWindow
{
    unsigned long id = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

/** A part of a window, in its pixels; an empty one (the default) is the whole window. */
struct Region
{
    int x = 0, y = 0, width = 0, height = 0;
};

class DisplayProbe
{
public:
    DisplayProbe(); ///< opens $DISPLAY
    ~DisplayProbe();
    DisplayProbe (const DisplayProbe&) = delete;
    DisplayProbe& operator= (const DisplayProbe&) = delete;

    bool isOpen() const;

    /** The top-level windows the process owns (by _NET_WM_PID), mapped or not. */
    std::vector<TopLevelWindow> windowsOf (pid_t pid) const;

    /** The share (0 … 1) of the window's pixels (or of a region's, clipped to the window) whose
        RGB is one of colours (0xRRGGBB). */
    double shareOfPixels (unsigned long window, const std::vector<std::uint32_t>& colours, Region region = {}) const;

    /** Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW). */
    bool requestClose (unsigned long window) const;

    /** Presses (down) or releases the left mouse button at a point of the window, as the server
        would report a click there. */
    bool press (unsigned long window, int x, int y, bool down) const;

    /** Destroys the window from outside, as a tool that closes windows by destroying them does. */
    bool destroy (unsigned long window) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace td::test::x11
