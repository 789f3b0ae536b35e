#pragma once

#include <optional>
#include <utility>
#include <vector>

struct _XDisplay;

// A connection to the X server of its own, as another program has (the plug-in's toolkit, a window
// manager): what it does to a window reaches the host's connection only as the server's events.
// Windows are X window IDs.
class OtherXConnection
{
public:
    OtherXConnection();
    ~OtherXConnection();

    bool isOpen() const { return display != nullptr; }

    // The windows `depth` levels below `window` (1: its children), in the server's stacking order.
    std::vector<unsigned long> windowsBelow (unsigned long window, int depth);

    // The width and height of `window`; nothing when the server knows no such window.
    std::optional<std::pair<int, int>> sizeOf (unsigned long window);

    // Asks the server to give `window` this size, and returns once the server has done so.
    void resize (unsigned long window, int width, int height);

    // Sends the program that made `window` a client message of a type of our own, which it
    // ignores, and returns once the server has sent it. Xlib reads every event that has arrived
    // whenever a program waits for a reply from the server, and keeps them until the program asks
    // for events; a program that asks only when its connection has something to read (as JUCE's
    // message loop does) leaves them there until something new arrives. This is something new.
    void nudge (unsigned long window);

    OtherXConnection (const OtherXConnection&) = delete;
    OtherXConnection& operator= (const OtherXConnection&) = delete;

private:
    _XDisplay* display = nullptr;
};
