/*
 * Tries a real connection to the X or Wayland display and drops it at once, returning only whether
 * it worked. Neither function needs Qt to be running, and every failure on the way counts as a
 * display that does not open.
 */
#include "program/display_check.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool XDisplayOpens()
{
    // The library Qt's own X platform connects with: where it is missing, that platform
    // cannot start either.
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr)
        return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    // A symbol that is not found gives null, and the answer then stays false.
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool opens = false;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        // A connection that failed is an object too, and is freed the same way.
        void* connection = connect(nullptr, nullptr);
        // A null display name makes xcb_connect read DISPLAY.
        opens = connection != nullptr && hasError(connection) == 0;
        if (connection != nullptr)
            disconnect(connection);
    }
    ::dlclose(xcb);
    return opens;
}

bool WaylandDisplayOpens()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return false;
    std::string path = display;
    // A relative name such as wayland-0 with /run/user/1000 gives /run/user/1000/wayland-0; an
    // absolute one needs no runtime directory.
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0')
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the field is refused too, because the copy below includes the terminating
    // null.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool opens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return opens;
}
