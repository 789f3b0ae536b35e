/*
 * Opens a second Xlib connection to the default display and uses it to walk the window tree, read
 * and change window sizes and send client messages. If XOpenDisplay fails, every method does
 * nothing or returns an empty result. resize and nudge end with XSync, so the request has been
 * processed by the server before they return.
 */
#include "OtherXConnection.h"

#include <X11/Xlib.h>

OtherXConnection::OtherXConnection() : display (XOpenDisplay (nullptr)) {}

OtherXConnection::~OtherXConnection()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

std::vector<unsigned long> OtherXConnection::windowsBelow (unsigned long window, int depth)
{
    std::vector<unsigned long> level { window };

    // Each pass replaces `level` with the children of every window in it: depth 0 gives back the
    // window itself, and depth 2 gives its grandchildren.
    for (int i = 0; i < depth && display != nullptr; ++i)
    {
        std::vector<unsigned long> next;

        for (const auto parent : level)
        {
            Window root = 0, parentOfParent = 0;
            Window* children = nullptr;
            unsigned int numChildren = 0;

            // A window the server rejects is skipped and adds no children.
            if (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren) == 0)
                continue;

            next.insert (next.end(), children, children + numChildren);

            if (children != nullptr)
                XFree (children);
        }

        level = std::move (next);
    }

    // With no connection the loop never runs, so this keeps the starting window from being
    // returned as if it were a result.
    return display != nullptr ? level : std::vector<unsigned long>();
}

std::optional<std::pair<int, int>> OtherXConnection::sizeOf (unsigned long window)
{
    XWindowAttributes attributes {};

    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0)
        return std::nullopt;

    return std::pair { attributes.width, attributes.height };
}

void OtherXConnection::resize (unsigned long window, int width, int height)
{
    if (display == nullptr)
        return;

    XResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
    XSync (display, False);
}

void OtherXConnection::nudge (unsigned long window)
{
    if (display == nullptr)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // With False the atom is created if the server does not know it yet, so the first nudge also
    // works.
    event.xclient.message_type = XInternAtom (display, "VESSANE_SCENARIO_NUDGE", False);
    event.xclient.format = 32;
    XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
}
