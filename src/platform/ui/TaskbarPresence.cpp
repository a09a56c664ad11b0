// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/TaskbarPresence.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

// The X11 calls, borrowed from the libxcb that Qt's X11 platform has already loaded: where it
// is not loaded there is no X11 connection to talk to, and the program gains no dependency.
struct TXcb {
    decltype(&xcb_intern_atom) InternAtom = nullptr;
    decltype(&xcb_intern_atom_reply) InternAtomReply = nullptr;
    decltype(&xcb_change_property) ChangeProperty = nullptr;
    decltype(&xcb_send_event) SendEvent = nullptr;
    decltype(&xcb_flush) Flush = nullptr;
    decltype(&xcb_get_setup) GetSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) RootsIterator = nullptr;

    bool Load() {
        void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr)
            return false;
        Bind(library, InternAtom, "xcb_intern_atom");
        Bind(library, InternAtomReply, "xcb_intern_atom_reply");
        Bind(library, ChangeProperty, "xcb_change_property");
        Bind(library, SendEvent, "xcb_send_event");
        Bind(library, Flush, "xcb_flush");
        Bind(library, GetSetup, "xcb_get_setup");
        Bind(library, RootsIterator, "xcb_setup_roots_iterator");
        // The library stays loaded by Qt; our reference only balances the count.
        dlclose(library);
        return InternAtom && InternAtomReply && ChangeProperty && SendEvent && Flush && GetSetup &&
               RootsIterator;
    }

    template <class Function> static void Bind(void* Library, Function& Target, const char* Name) {
        Target = reinterpret_cast<Function>(dlsym(Library, Name));
    }

    xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) const {
        const xcb_intern_atom_cookie_t cookie =
            InternAtom(Connection, 0, uint16_t(std::strlen(Name)), Name);
        xcb_intern_atom_reply_t* reply = InternAtomReply(Connection, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
};

constexpr uint32_t NetWmStateAdd = 1;
constexpr uint32_t SourceIsApplication = 1;

} // namespace

bool SkipTaskbar(QWidget* Window) {
    // Other platforms may answer for X11 too (offscreen does), without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    TXcb xcb;
    if (Window == nullptr || connection == nullptr || !xcb.Load())
        return false;
    const xcb_window_t window = xcb_window_t(Window->winId());
    const xcb_atom_t state = xcb.Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = xcb.Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return false;
    if (!Window->isVisible()) {
        // Before mapping, the state is the window's own property; Qt keeps it when it maps.
        xcb.ChangeProperty(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 1,
                           &skip);
    } else {
        // A mapped window's state belongs to the window manager: ask it.
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = state;
        request.data.data32[0] = NetWmStateAdd;
        request.data.data32[1] = skip;
        request.data.data32[3] = SourceIsApplication;
        const xcb_window_t root = xcb.RootsIterator(xcb.GetSetup(connection)).data->root;
        xcb.SendEvent(connection, 0, root,
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                      reinterpret_cast<const char*>(&request));
    }
    xcb.Flush(connection);
    return true;
}
