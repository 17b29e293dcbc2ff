// Another application's window that is not on the accessibility bus: a bare X11 window
// with the window class given by the arguments (instance, class). It takes the keyboard
// focus, prints "key:<modifiers+key>" for every key press ("key:Ctrl+Shift+v"), and pastes
// like a text field of its kind: Ctrl+V and Ctrl+Shift+V insert the clipboard,
// Shift+Insert the primary selection, each printed as "text:<field text>". Prints "ready"
// once it holds the focus. Ends after two minutes at most.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

void print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 120, 0, 0,
                                            WhitePixel(display, DefaultScreen(display)));
  XClassHint hint{argv[1], argv[2]};
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, "Plain text window");
  const long pid = ::getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask | ExposureMask);
  XMapRaised(display, window);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False),
             utf8 = XInternAtom(display, "UTF8_STRING", False),
             pasted = XInternAtom(display, "QUEDRA_TEST_PASTE", False);
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < end) {
    if (!XPending(display)) {
      pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
      ::poll(&descriptor, 1, 200);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XSync(display, False);
      print("ready");
    } else if (event.type == KeyPress) {
      const KeySym keysym = XLookupKeysym(&event.xkey, 0);
      if (IsModifierKey(keysym)) continue;
      const unsigned state = event.xkey.state;
      std::string combination = (state & ControlMask) ? "Ctrl+" : "";
      if (state & ShiftMask) combination += "Shift+";
      if (state & Mod1Mask) combination += "Alt+";
      const char* name = XKeysymToString(keysym);
      print("key:" + combination + (name ? name : "?"));
      const bool control = state & ControlMask;
      Atom selection = None;
      if (control && keysym == XK_v) selection = clipboard;
      if (!control && (state & ShiftMask) && keysym == XK_Insert) selection = XA_PRIMARY;
      if (selection != None) XConvertSelection(display, selection, utf8, pasted, window, event.xkey.time);
    } else if (event.type == SelectionNotify && event.xselection.property != None) {
      Atom type;
      int format;
      unsigned long count, remaining;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, window, pasted, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                             &count, &remaining, &data) == Success &&
          data) {
        text.append(reinterpret_cast<const char*>(data), count);
        XFree(data);
        print("text:" + text);
      }
    }
  }
  XCloseDisplay(display);
  return 0;
}
