#pragma once

#include <memory>

/** Notices when another client destroys a window of ours (a "close" that destroys the window
    instead of asking it to close, as xdotool windowclose or a crashed window manager's cleanup
    do). The framework ignores that event, which left the app running without a window. Kept
    apart from JUCE, whose names clash with Xlib's macros. Message thread. */
namespace td::standalone
{
class WindowDestroyWatch
{
public:
    /** Watches the X window with this id (the peer's native handle); does nothing off X11. */
    explicit WindowDestroyWatch (unsigned long window);
    ~WindowDestroyWatch();

    WindowDestroyWatch (const WindowDestroyWatch&) = delete;
    WindowDestroyWatch& operator= (const WindowDestroyWatch&) = delete;

    /** True once the window has been destroyed; reads pending events without waiting. */
    bool destroyed();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    bool gone = false;
};
} // namespace td::standalone
