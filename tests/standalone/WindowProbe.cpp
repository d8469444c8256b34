#include "WindowProbe.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace td::test::x11
{
struct DisplayProbe::Impl
{
    ::Display* display = nullptr;
};

namespace
{
/** Windows of other processes on the shared display come and go while the probe walks them; a
    request about one just gone fails with BadWindow, which must not end the test (Xlib's default
    handler exits). A failed request leaves its reply empty, which the callers treat as "none". */
int ignoreVanishedWindows (::Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

DisplayProbe::DisplayProbe()
    : impl (std::make_unique<Impl>())
{
    XSetErrorHandler (ignoreVanishedWindows);
    // A bare X server resets when its last client leaves and refuses connections meanwhile; other
    // test processes come and go on the same display, so a refusal can be that moment. Try again
    // for a while before calling the display missing.
    for (int attempt = 0; attempt < 40 && impl->display == nullptr; ++attempt)
    {
        impl->display = XOpenDisplay (nullptr);
        if (impl->display == nullptr && std::getenv ("DISPLAY") != nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        else
            break;
    }
    // What a window manager creates at start. JUCE only looks these up when an app starts, and
    // without them (a bare Xvfb) the app would not take part in WM_DELETE_WINDOW. The connection
    // stays open meanwhile, so the server does not reset and drop them.
    if (impl->display != nullptr)
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (impl->display, name, False);
}

// Defined here because unique_ptr can delete Impl only where its type is complete.
DisplayProbe::~DisplayProbe()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

bool DisplayProbe::isOpen() const
{
    return impl->display != nullptr;
}

namespace
{
long processOf (::Display* display, ::Window window)
{
    // True means look up only: if the atom doesn't exist on the server, no window can carry the
    // property.
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, hence the cast to
    // unsigned long rather than to a 32-bit type.
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        pid = static_cast<long> (*reinterpret_cast<unsigned long*> (data));
    // Freed outside the check above, as Xlib can allocate a buffer even when the type or count is
    // not the expected one.
    if (data != nullptr)
        XFree (data);
    return pid;
}
} // namespace

namespace
{
/** _NET_WM_NAME (UTF-8), which JUCE sets, else WM_NAME. */
std::string titleOf (::Display* display, ::Window window)
{
    std::string title;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length 1024 counts 32-bit units, so up to 4096 bytes of title are read; at format 8,
    // count is in bytes.
    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_NAME", False), 0, 1024, False,
                            XInternAtom (display, "UTF8_STRING", False), &type, &format, &count, &remaining, &data)
            == Success
        && data != nullptr && format == 8)
        title.assign (reinterpret_cast<const char*> (data), count);
    if (data != nullptr)
        XFree (data);
    if (title.empty())
    {
        char* name = nullptr;
        if (XFetchName (display, window, &name) != 0 && name != nullptr)
        {
            title = name;
            XFree (name);
        }
    }
    return title;
}
} // namespace

std::vector<TopLevelWindow> DisplayProbe::windowsOf (pid_t pid) const
{
    std::vector<TopLevelWindow> result;
    auto* display = impl->display;
    if (display == nullptr)
        return result;
    XSync (display, False);

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are examined, so the x and y read below are positions on
    // the screen.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return result;
    for (unsigned int i = 0; i < count; ++i)
    {
        // A window without a process id gives -1 here, which matches no real process.
        if (processOf (display, children[i]) != pid)
            continue;
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) == 0)
            continue;
        TopLevelWindow window;
        window.id = children[i];
        window.x = attributes.x;
        window.y = attributes.y;
        window.width = attributes.width;
        window.height = attributes.height;
        window.viewable = attributes.map_state == IsViewable;
        window.title = titleOf (display, children[i]);
        result.push_back (window);
    }
    if (children != nullptr)
        XFree (children);
    return result;
}

double DisplayProbe::shareOfPixels (unsigned long window, const std::vector<std::uint32_t>& colours, Region region) const
{
    auto* display = impl->display;
    XWindowAttributes attributes {};
    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return 0.0;
    if (region.width <= 0 || region.height <= 0)
        region = { 0, 0, attributes.width, attributes.height };
    const int left = std::max (0, region.x), top = std::max (0, region.y);
    const int right = std::min (attributes.width, region.x + region.width), bottom = std::min (attributes.height, region.y + region.height);
    if (right <= left || bottom <= top)
        return 0.0;
    XImage* image = XGetImage (display, window, left, top, static_cast<unsigned int> (right - left), static_cast<unsigned int> (bottom - top),
                               AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0.0;
    long matching = 0;
    for (int y = 0; y < bottom - top; ++y)
        for (int x = 0; x < right - left; ++x)
        {
            const auto rgb = static_cast<std::uint32_t> (XGetPixel (image, x, y) & 0xffffff);
            for (const auto colour : colours)
                if (rgb == colour)
                {
                    ++matching;
                    break;
                }
        }
    XDestroyImage (image);
    return static_cast<double> (matching) / (static_cast<double> (right - left) * (bottom - top));
}

bool DisplayProbe::requestClose (unsigned long window) const
{
    auto* display = impl->display;
    if (display == nullptr)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
    XFlush (display);
    return sent;
}

bool DisplayProbe::press (unsigned long window, int x, int y, bool down) const
{
    auto* display = impl->display;
    if (display == nullptr)
        return false;
    XEvent event {};
    event.xbutton.type = down ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow (display);
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.same_screen = True;
    event.xbutton.button = Button1;
    event.xbutton.state = down ? 0 : Button1Mask;
    const bool sent = XSendEvent (display, window, True, down ? ButtonPressMask : ButtonReleaseMask, &event) != 0;
    XFlush (display);
    return sent;
}

bool DisplayProbe::destroy (unsigned long window) const
{
    auto* display = impl->display;
    if (display == nullptr)
        return false;
    XDestroyWindow (display, window);
    XSync (display, False);
    return true;
}
} // namespace td::test::x11
