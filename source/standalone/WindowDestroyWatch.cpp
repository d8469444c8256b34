#include "WindowDestroyWatch.h"

#if defined(__linux__)
    #include <X11/Xlib.h>
#endif

namespace td::standalone
{
#if defined(__linux__)
namespace
{
bool failedRequest = false;

int noteFailure (Display*, XErrorEvent*)
{
    failedRequest = true;
    return 0;
}
} // namespace

/** A connection of our own: event masks are per client, so selecting the window's structure
    events here leaves the framework's connection exactly as it was. */
struct WindowDestroyWatch::Connection
{
    Display* display = nullptr;
    Window window = 0;
};

WindowDestroyWatch::WindowDestroyWatch (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr || window == 0)
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return;
    }
    // A window already gone answers with an error, which must not end the process.
    XSync (display, False);
    failedRequest = false;
    const auto previous = XSetErrorHandler (noteFailure);
    XSelectInput (display, static_cast<Window> (window), StructureNotifyMask);
    XSync (display, False);
    XSetErrorHandler (previous);
    if (failedRequest)
    {
        XCloseDisplay (display);
        gone = true;
        return;
    }
    connection = std::make_unique<Connection> (Connection { display, static_cast<Window> (window) });
}

WindowDestroyWatch::~WindowDestroyWatch()
{
    if (connection != nullptr)
        XCloseDisplay (connection->display);
}

bool WindowDestroyWatch::destroyed()
{
    if (gone || connection == nullptr)
        return gone;
    while (XPending (connection->display) > 0)
    {
        XEvent event;
        XNextEvent (connection->display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == connection->window)
            gone = true;
    }
    return gone;
}
#else
struct WindowDestroyWatch::Connection
{
};

WindowDestroyWatch::WindowDestroyWatch (unsigned long) {}
WindowDestroyWatch::~WindowDestroyWatch() = default;
bool WindowDestroyWatch::destroyed()
{
    return false;
}
#endif
} // namespace td::standalone
