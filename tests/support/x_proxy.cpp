// SPDX-License-Identifier: MIT
#include "tests/support/x_proxy.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace testing_support {
namespace {

// Stands between X clients and a running X server as a display of its own, passing bytes on
// unchanged while counting them. The constructor claims a display number and starts a thread that
// accepts clients; each accepted client gets its own server connection and two pump threads, one
// per direction. A pump hands each chunk to count, which finds the message boundaries, before
// forwarding it. The totals and times are shared by all connections under one mutex, and traffic
// and timing return copies. The destructor stops the accept thread, which ends the pumps, before
// it removes the socket and lock files.
constexpr const char* socket_dir = "/tmp/.X11-unix";

std::string socket_path(int number) {
    return std::string(socket_dir) + "/X" + std::to_string(number);
}

std::string lock_path(int number) {
    return std::string("/tmp/.X") + std::to_string(number) + "-lock";
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int connect_unix(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Claims a display number the way X servers do: its lock file, created exclusively.
int claim_display_number(int& listen_fd) {
    for (int number = 640; number < 1000; ++number) {
        int lock = open(lock_path(number).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        // An existing lock file means the number is taken, so the search moves on to the next one.
        if (lock < 0) continue;
        char pid[16];
        // X lock files hold the process id right-aligned in ten columns plus a newline, 11 bytes
        // in all: 1234 is written after six spaces.
        const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
        if (write(lock, pid, static_cast<std::size_t>(length)) != length) {
            close(lock);
            unlink(lock_path(number).c_str());
            continue;
        }
        close(lock);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path(number).c_str());
        // A socket file left behind by a dead server would make bind fail. The lock is already
        // held here, so the number is ours to clear.
        unlink(address.sun_path);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd, 16) == 0) {
            listen_fd = fd;
            return number;
        }
        if (fd >= 0) close(fd);
        // Gives the number back before trying the next, since a lock left here would block it for
        // other servers.
        unlink(lock_path(number).c_str());
    }
    return -1;
}

// A write to a socket may take only part of the data, so this goes on from where the last one
// stopped. False means that the peer can take no more.
bool write_all(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

long long XTraffic::all_requests() const {
    long long total = 0;
    for (long long n : requests) total += n;
    return total;
}

// Subtracts field by field, which turns two snapshots of the running totals into the traffic
// between them: 120 requests after and 100 before give 20. The later snapshot goes on the left.
XTraffic operator-(const XTraffic& a, const XTraffic& b) {
    XTraffic d;
    d.bytes_to_server = a.bytes_to_server - b.bytes_to_server;
    d.bytes_to_client = a.bytes_to_client - b.bytes_to_client;
    d.replies = a.replies - b.replies;
    d.events = a.events - b.events;
    d.errors = a.errors - b.errors;
    for (std::size_t i = 0; i < d.requests.size(); ++i) {
        d.requests[i] = a.requests[i] - b.requests[i];
        d.request_bytes[i] = a.request_bytes[i] - b.request_bytes[i];
    }
    return d;
}

// Core opcodes 1 to 119 index the table after subtracting 1, so 62 gives CopyArea. NoOperation
// stands apart at 127, and the gap between yields plain text such as "opcode 120". From 128 on the
// numbers are handed out by the server to extensions, so only the number is given, as in
// "extension 130".
std::string x_request_name(int opcode) {
    // The core requests in opcode order, from 1.
    static const char* const names[] = {"CreateWindow",
                                        "ChangeWindowAttributes",
                                        "GetWindowAttributes",
                                        "DestroyWindow",
                                        "DestroySubwindows",
                                        "ChangeSaveSet",
                                        "ReparentWindow",
                                        "MapWindow",
                                        "MapSubwindows",
                                        "UnmapWindow",
                                        "UnmapSubwindows",
                                        "ConfigureWindow",
                                        "CirculateWindow",
                                        "GetGeometry",
                                        "QueryTree",
                                        "InternAtom",
                                        "GetAtomName",
                                        "ChangeProperty",
                                        "DeleteProperty",
                                        "GetProperty",
                                        "ListProperties",
                                        "SetSelectionOwner",
                                        "GetSelectionOwner",
                                        "ConvertSelection",
                                        "SendEvent",
                                        "GrabPointer",
                                        "UngrabPointer",
                                        "GrabButton",
                                        "UngrabButton",
                                        "ChangeActivePointerGrab",
                                        "GrabKeyboard",
                                        "UngrabKeyboard",
                                        "GrabKey",
                                        "UngrabKey",
                                        "AllowEvents",
                                        "GrabServer",
                                        "UngrabServer",
                                        "QueryPointer",
                                        "GetMotionEvents",
                                        "TranslateCoords",
                                        "WarpPointer",
                                        "SetInputFocus",
                                        "GetInputFocus",
                                        "QueryKeymap",
                                        "OpenFont",
                                        "CloseFont",
                                        "QueryFont",
                                        "QueryTextExtents",
                                        "ListFonts",
                                        "ListFontsWithInfo",
                                        "SetFontPath",
                                        "GetFontPath",
                                        "CreatePixmap",
                                        "FreePixmap",
                                        "CreateGC",
                                        "ChangeGC",
                                        "CopyGC",
                                        "SetDashes",
                                        "SetClipRectangles",
                                        "FreeGC",
                                        "ClearArea",
                                        "CopyArea",
                                        "CopyPlane",
                                        "PolyPoint",
                                        "PolyLine",
                                        "PolySegment",
                                        "PolyRectangle",
                                        "PolyArc",
                                        "FillPoly",
                                        "PolyFillRectangle",
                                        "PolyFillArc",
                                        "PutImage",
                                        "GetImage",
                                        "PolyText8",
                                        "PolyText16",
                                        "ImageText8",
                                        "ImageText16",
                                        "CreateColormap",
                                        "FreeColormap",
                                        "CopyColormapAndFree",
                                        "InstallColormap",
                                        "UninstallColormap",
                                        "ListInstalledColormaps",
                                        "AllocColor",
                                        "AllocNamedColor",
                                        "AllocColorCells",
                                        "AllocColorPlanes",
                                        "FreeColors",
                                        "StoreColors",
                                        "StoreNamedColor",
                                        "QueryColors",
                                        "LookupColor",
                                        "CreateCursor",
                                        "CreateGlyphCursor",
                                        "FreeCursor",
                                        "RecolorCursor",
                                        "QueryBestSize",
                                        "QueryExtension",
                                        "ListExtensions",
                                        "ChangeKeyboardMapping",
                                        "GetKeyboardMapping",
                                        "ChangeKeyboardControl",
                                        "GetKeyboardControl",
                                        "Bell",
                                        "ChangePointerControl",
                                        "GetPointerControl",
                                        "SetScreenSaver",
                                        "GetScreenSaver",
                                        "ChangeHosts",
                                        "ListHosts",
                                        "SetAccessControl",
                                        "SetCloseDownMode",
                                        "KillClient",
                                        "RotateProperties",
                                        "ForceScreenSaver",
                                        "SetPointerMapping",
                                        "GetPointerMapping",
                                        "SetModifierMapping",
                                        "GetModifierMapping"};
    // A name left out would shift all the names after it by one opcode; the count catches that at
    // compile time.
    static_assert(sizeof names / sizeof names[0] == 119);
    if (opcode >= 1 && opcode <= 119) return names[opcode - 1];
    if (opcode == 127) return "NoOperation";
    return opcode >= 128 ? "extension " + std::to_string(opcode)
                         : "opcode " + std::to_string(opcode);
}

// One direction of one connection, read message by message: the header bytes gathered so
// far, then the rest of the message passed over uncounted.
struct XProxy::Stream {
    bool to_server = true;
    // Each direction opens with one setup message laid out differently from what follows, so this
    // decides how the next header is read.
    bool setup_done = false;
    bool little_endian = true;
    std::uint8_t header[12] = {};
    // Header bytes held so far, back to 0 once a message's length is known. It can stay above 0
    // between calls when a chunk ends inside a header.
    std::size_t have = 0;
    // Bytes of the current message still to come, which may take many chunks to arrive.
    unsigned long long skip = 0;
    const Stream* order = nullptr;  // the stream whose setup request tells the byte order

    // Bytes 5, 0 read as 5 in little-endian order and as 1280 in big-endian order.
    unsigned u16(std::size_t at) const {
        return little_endian ? header[at] | header[at + 1] << 8 : header[at] << 8 | header[at + 1];
    }
    unsigned long long u32(std::size_t at) const {
        // The bytes are widened before shifting, so that a top byte of 128 or more doesn't run
        // into the sign bit of an int.
        const unsigned long long b0 = header[at], b1 = header[at + 1], b2 = header[at + 2],
                                 b3 = header[at + 3];
        return little_endian ? b0 | b1 << 8 | b2 << 16 | b3 << 24
                             : b0 << 24 | b1 << 16 | b2 << 8 | b3;
    }
};

// Both pump threads hold references into this object, so it must stay at one address and outlive
// them. That is why run keeps it behind a unique_ptr and joins the threads before dropping it.
struct XProxy::Connection {
    int client_fd = -1;
    int server_fd = -1;
    Stream up;    // client to server
    Stream down;  // server to client
    std::thread up_thread;
    std::thread down_thread;
    std::atomic<int> directions_done{0};  // 2: both pumps have stopped and the fds are free
};

XProxy::XProxy(const XvfbServer& server) {
    if (!server.running()) return;
    // Drops the colon and keeps the number: ":99" gives 99 and the socket path ending in X99.
    server_socket_ = socket_path(std::stoi(server.display_name().substr(1)));
    number_ = claim_display_number(listen_fd_);
    // Without a number there is no thread and no listening socket, and the destructor then has
    // nothing to undo.
    if (number_ < 0) return;
    display_name_ = std::string(":") + std::to_string(number_);
    thread_ = std::thread([this] { run(); });
}

XProxy::~XProxy() {
    if (listen_fd_ >= 0) {
        shutdown(listen_fd_, SHUT_RDWR);  // ends the accept
        // The thread must be gone before the descriptor is closed, or its accept could act on a
        // reused number. Joining also waits for the pumps that run releases at its end.
        if (thread_.joinable()) thread_.join();
        close(listen_fd_);
        unlink(socket_path(number_).c_str());
        // The lock goes last: while it exists, no other server claims this number, so the unlink
        // above can't remove a newcomer's socket.
        unlink(lock_path(number_).c_str());
    }
}

XTraffic XProxy::traffic() const {
    // Pump threads may be counting at this moment; the lock keeps the copy from mixing old and new
    // values.
    std::lock_guard lock(mutex_);
    return traffic_;
}

XTiming XProxy::timing() const {
    std::lock_guard lock(mutex_);
    return timing_;
}

// Takes one chunk as it came from the socket, which may hold several messages or a piece of one.
// The loop alternates between gathering a header and passing over the rest of that message, and
// whatever is unfinished stays in the stream for the next call.
void XProxy::count(Stream& s, const std::uint8_t* data, std::size_t length, bool to_server) {
    std::lock_guard lock(mutex_);
    // The server answers in the byte order that the client's setup request asked for.
    if (s.order) s.little_endian = s.order->little_endian;
    (to_server ? traffic_.bytes_to_server : traffic_.bytes_to_client) +=
        static_cast<long long>(length);
    // Stamped once per chunk, whatever number of requests it holds.
    if (to_server) timing_.last_to_server = std::chrono::steady_clock::now();
    while (length > 0) {
        if (s.skip > 0) {
            const std::size_t take =
                static_cast<std::size_t>(std::min<unsigned long long>(s.skip, length));
            s.skip -= take;
            data += take;
            length -= take;
            continue;
        }
        // Enough of the header to know the message's length: the setup request needs 12
        // bytes, a request 4 (8 with a big length), the setup reply and every message from the
        // server 8.
        std::size_t need = to_server ? (s.setup_done ? 4 : 12) : 8;
        // Covers a chunk that ended right after the first 4 bytes of a big request: the length
        // field is already known to be 0, so 4 more bytes are needed before the real length can be
        // read.
        if (to_server && s.setup_done && s.have >= 4 && s.u16(2) == 0) need = 8;
        while (s.have < need && length > 0) {
            s.header[s.have++] = *data++;
            --length;
            // The first byte a client sends names its byte order, 'l' for little-endian. It has to
            // be known before the lengths in the same header are read.
            if (to_server && !s.setup_done && s.have == 1) s.little_endian = s.header[0] == 'l';
            if (to_server && s.setup_done && s.have == 4 && s.u16(2) == 0) need = 8;
        }
        // The chunk ran out inside a header; the bytes kept so far are completed by the next call.
        if (s.have < need) return;
        unsigned long long total = 0;
        if (to_server && !s.setup_done) {
            // Two strings follow the 12 fixed bytes, authorization name and data, each padded to a
            // multiple of 4. Lengths 18 and 16 give 12 + 20 + 16 = 48.
            total = 12 + (s.u16(6) + 3) / 4 * 4 + (s.u16(8) + 3) / 4 * 4;
            s.setup_done = true;
        } else if (to_server) {
            const unsigned short_length = s.u16(2);
            // Lengths count 4-byte units, header included: 5 means 20 bytes. A 0 marks a big
            // request, whose length is the 32-bit value after it, so 70000 there means 280000
            // bytes.
            total = short_length ? 4ULL * short_length : 4 * s.u32(4);
            ++traffic_.requests[s.header[0]];
            traffic_.request_bytes[s.header[0]] += static_cast<long long>(total);
            // CopyArea (62) up to ImageText16 (77), less the few of them that draw nothing.
            const int opcode = s.header[0];
            const bool draws = opcode >= 62 && opcode <= 77 && opcode != 73;  // 73: GetImage
            // Only the first drawing request sets the time; later ones leave it as it is.
            if (draws && !timing_.drew) {
                timing_.drew = true;
                timing_.first_drawing = std::chrono::steady_clock::now();
            }
        } else if (!s.setup_done) {
            // The setup reply gives the length of what follows its 8 fixed bytes in 4-byte units:
            // 100 means 408 bytes in total.
            total = 8 + 4ULL * s.u16(6);
            s.setup_done = true;
        } else {
            // The top bit only marks an event sent by another client through SendEvent, so 161
            // counts as type 33.
            const int type = s.header[0] & 0x7f;
            // Errors and ordinary events are exactly 32 bytes. Replies and generic events add the
            // units given at byte 4: a reply with 2 there takes 40 bytes.
            total = 32;
            if (type == 1 || type == 35) total += 4 * s.u32(4);  // reply, generic event
            if (type == 0)
                ++traffic_.errors;
            else if (type == 1)
                ++traffic_.replies;
            else
                ++traffic_.events;
        }
        // The header bytes are already consumed, so a request of 20 bytes with 4 read leaves 16 to
        // pass over. The test keeps the unsigned subtraction from wrapping when a message claims
        // to be shorter than its header.
        s.skip = total > s.have ? total - s.have : 0;
        s.have = 0;
    }
}

namespace {

// Joins the pumps of `connection` and closes its descriptors.
template <typename Connection>
void release(Connection& connection) {
    // Both threads must end before the descriptors are closed, since each pump uses both of them.
    connection.up_thread.join();
    connection.down_thread.join();
    close(connection.client_fd);
    close(connection.server_fd);
}

}  // namespace

// Accepts clients until the destructor shuts the listening socket down. It alone owns the list of
// connections, so the list needs no lock.
void XProxy::run() {
    std::vector<std::unique_ptr<Connection>> connections;
    for (;;) {
        int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) break;
        // Connections that both sides have closed give their descriptors back, so that a test
        // opening hundreds of displays one after another never runs out of them, and the
        // server sees every client leave.
        std::erase_if(connections, [](const std::unique_ptr<Connection>& c) {
            // A count of 2 means that both pumps are past their last use of the descriptors, so
            // the joins in release don't hold up the accept loop. A connection with one direction
            // still open is kept.
            if (c->directions_done < 2) return false;
            release(*c);
            return true;
        });
        int server = connect_unix(server_socket_);
        // A client that can't be given a server connection is closed at once, and the loop goes on
        // serving others.
        if (server < 0) {
            close(client);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->client_fd = client;
        c->server_fd = server;
        c->up.to_server = true;
        c->down.to_server = false;
        // The pointer leads into the same Connection, so it stays valid for as long as the down
        // stream does.
        c->down.order = &c->up;
        Connection* raw = c.get();
        auto pump = [this, raw](int from, int to, Stream& stream, bool to_server) {
            std::vector<std::uint8_t> buffer(1 << 16);
            for (;;) {
                ssize_t n = read(from, buffer.data(), buffer.size());
                if (n <= 0) break;
                // Counting comes before forwarding. The client's byte order is therefore recorded
                // before the server can see the setup request and answer it, and a request is in
                // the totals by the time its reply can arrive.
                count(stream, buffer.data(), static_cast<std::size_t>(n), to_server);
                if (!write_all(to, buffer.data(), static_cast<std::size_t>(n))) break;
            }
            // Passes the end of input on to the other side but closes just this direction, so data
            // still under way in the opposite one can arrive.
            shutdown(to, SHUT_WR);
            // The last step of the pump, because run may release the connection once both have got
            // here.
            ++raw->directions_done;
        };
        // The threads start after the descriptors and stream links are set. std::ref hands over
        // the stream itself, where a plain argument would be copied.
        c->up_thread = std::thread(pump, client, server, std::ref(raw->up), true);
        c->down_thread = std::thread(pump, server, client, std::ref(raw->down), false);
        connections.push_back(std::move(c));
    }
    for (auto& c : connections) {
        // Wakes pumps still blocked in a read or write; without it the joins in release could wait
        // for as long as a client stays connected.
        shutdown(c->client_fd, SHUT_RDWR);
        shutdown(c->server_fd, SHUT_RDWR);
        release(*c);
    }
}

}  // namespace testing_support
