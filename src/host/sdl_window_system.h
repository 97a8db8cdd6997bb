#pragma once
// What SDL gets wrong about its window on X11, asked of and told to the X server directly:
// - the size: asked for full screen where no window manager grants it (Xvfb, a bare X server),
//   SDL takes the window for as large as the desktop and hands out a window surface of that size,
//   while the X server keeps the window as it was; drawn for SDL's size, only the top-left part of
//   the picture would show;
// - the title: in the C locale (no LANG set) SDL 2.26 leaves a title with characters beyond ASCII
//   out of _NET_WM_NAME, the name window managers show, and mangles WM_NAME.
// Elsewhere (Wayland, where the program sizes its window itself; the offscreen driver of the
// tests) both go through SDL alone.
#include <SDL.h>

#include <string>

// The window's size on the screen. False when there is no answer.
bool WindowSizeOnScreen(SDL_Window* window, int& width, int& height);
// Sets the window's title (UTF-8): on X11 as UTF-8 in both name properties (SDL_GetWindowTitle
// then keeps the title of the window's creation), elsewhere through SDL.
void SetWindowTitle(SDL_Window* window, const std::string& utf8Title);
// When the X server goes away while the program runs, Xlib ends the process with a line of its
// own in English. From this call on the program says it in German instead ("lptanalyzer: Bildschirm
// :0 antwortet nicht mehr") and ends with status 1, as a start without a display does. Nothing is
// left to save then: the loss is found in the host's service, never inside a file's write.
void EndWithOwnWordsWhenTheDisplayGoes();
// SDL wakes its own wait for events by sending an event to the window over a second connection to
// the X server. One sent as the window closes can reach the server after the window is gone, and
// the BadWindow that comes back, read as SDL closes that connection, would end the program with
// status 1 after a close (seen on a busy machine). From this call on that error alone is passed
// over; every other goes to Xlib's handler, which ends the program as before. Call before SDL's
// video start: SDL keeps the handler it finds for its own errors and puts it back as it ends,
// before it closes that connection.
void PassOverLateWakeUps();
