// The clock of the start-up benchmark, outside the program it times: it execs the program
// on the X display named by DISPLAY and watches the screen's damage, taking a fingerprint
// of the program's first window at each change, until the window has shown nothing new for
// the settle time. The window's final pixels are the pictures it showed then (a text cursor
// blinks between two); their time is the first moment from which the window showed only
// those. The program's processor time (all its threads, user and system) and resident
// memory are read at that moment too. The clock starts just before the exec, so it covers
// loading the program and its libraries.
//
// Meant for a private X server with no window manager, where the program's windows are the
// only ones.
//
// Usage: zav_first_window_timer [--settle MS] [--timeout MS] PROGRAM [ARGUMENTS...]
// Prints "<µs to final pixels> <µs of processor time then> <resident kB then> <pictures>",
// where pictures counts the window's distinct pictures. The program's own output is
// discarded; it is killed with its process group afterwards.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Microseconds = long long;

Microseconds microseconds(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return -1;
    return Microseconds(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

Microseconds now()
{
    return microseconds(CLOCK_MONOTONIC);
}

long residentKilobytes(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::unique_ptr<FILE, int (*)(FILE*)> status(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!status)
        return 0;
    char line[256];
    while (std::fgets(line, sizeof line, status.get())) {
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            return std::strtol(line + 6, nullptr, 10);
    }
    return 0;
}

template<class Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template<class Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return {reply, &std::free};
}

// FNV-1a over the pixels: enough to tell two pictures of the same window apart. Pixels of
// depth 24 take 32 bits, and the byte the depth leaves unused holds whatever the program
// wrote there, so it is left out.
std::uint64_t fingerprint(const std::uint8_t* bytes, int length, int unusedByte)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (int i = 0; i < length; ++i) {
        if (i % 4 != unusedByte)
            hash = (hash ^ bytes[i]) * 0x100000001b3u;
    }
    return hash;
}

// A fingerprint of what the window shows now, with its size; 0 once the window is gone.
std::uint64_t pictureOf(xcb_connection_t* connection, xcb_window_t window)
{
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return 0;
    const auto image = owned(xcb_get_image_reply(connection,
                                                 xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                               geometry->width, geometry->height, ~0u),
                                                 nullptr));
    if (!image)
        return 0;
    const int length = xcb_get_image_data_length(image.get());
    int unusedByte = -1;
    if (image->depth == 24 && length == 4 * geometry->width * geometry->height)
        unusedByte = xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST ? 3 : 0;
    const std::uint64_t size = (std::uint64_t(geometry->width) << 16) | geometry->height;
    return fingerprint(xcb_get_image_data(image.get()), length, unusedByte) ^ size;
}

struct Options {
    Microseconds settle = 1'000'000;
    Microseconds timeout = 30'000'000;
    char** command = nullptr;
};

Microseconds milliseconds(const char* text)
{
    int value = 0;
    const std::string_view view(text);
    if (std::from_chars(view.data(), view.data() + view.size(), value).ec != std::errc() || value <= 0)
        throw std::invalid_argument("not a number of milliseconds: " + std::string(view));
    return Microseconds(value) * 1000;
}

Options parse(int argc, char** argv)
{
    Options options;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (std::strcmp(argv[i], "--settle") == 0)
            options.settle = milliseconds(argv[i + 1]);
        else if (std::strcmp(argv[i], "--timeout") == 0)
            options.timeout = milliseconds(argv[i + 1]);
        else
            throw std::invalid_argument("unknown option " + std::string(argv[i]));
    }
    if (i >= argc)
        throw std::invalid_argument("usage: zav_first_window_timer [--settle MS] [--timeout MS] PROGRAM [ARGUMENTS...]");
    options.command = argv + i;
    return options;
}

// The program in a process group of its own, its output discarded.
pid_t start(char** command)
{
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        setpgid(0, 0);
        const int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

struct Moment {
    Microseconds elapsed = 0;
    Microseconds processorTime = 0;
    long residentKilobytes = 0;
};

class ScreenWatch {
public:
    ScreenWatch()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("cannot connect to the X display");
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            throw std::runtime_error("the X server has no DAMAGE extension");
        m_damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
        owned(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));

        // Without compositing, the root window's damage is every drawing on the screen.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &events);
        xcb_damage_create(m_connection, xcb_generate_id(m_connection), root,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~ScreenWatch()
    {
        std::free(m_queued);
        xcb_disconnect(m_connection);
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    // Waits at most that long for an event. Events read while waiting for a reply are
    // already queued, and the connection shows nothing more to read for them.
    void waitForEvents(int milliseconds)
    {
        if (!m_queued)
            m_queued = xcb_poll_for_queued_event(m_connection);
        if (m_queued)
            return;
        pollfd connection{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        poll(&connection, 1, milliseconds);
    }

    // Takes the events that arrived; tells whether the screen changed.
    bool takeEvents()
    {
        bool damaged = false;
        while (xcb_generic_event_t* event = m_queued ? std::exchange(m_queued, nullptr) : xcb_poll_for_event(m_connection)) {
            const int type = event->response_type & 0x7f;
            if (type == m_damageNotify) {
                damaged = true;
            } else if (type == XCB_MAP_NOTIFY && m_window == XCB_NONE) {
                const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (!mapped->override_redirect) {
                    m_window = mapped->window;
                    damaged = true;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("the X display closed the connection");
        return damaged;
    }

    bool hasWindow() const { return m_window != XCB_NONE; }

    // A fingerprint of what the first window shows now; 0 once it is gone.
    std::uint64_t picture() { return pictureOf(m_connection, m_window); }

private:
    xcb_connection_t* m_connection;
    int m_damageNotify = 0;
    xcb_window_t m_window = XCB_NONE;
    xcb_generic_event_t* m_queued = nullptr;
};

struct Result {
    Moment finalPixels;
    std::size_t pictures = 0;
};

struct Sample {
    Moment moment;
    std::uint64_t picture = 0;
};

// The final pixels: what the window showed in the last settle time, and the picture it
// showed as that time began. A text cursor blinks between two of them, and the window is
// final from the first of the pictures it keeps coming back to.
Moment finalPixels(const std::vector<Sample>& samples, Microseconds settledFrom)
{
    std::set<std::uint64_t> kept;
    auto sample = samples.rbegin();
    for (; sample != samples.rend() && sample->moment.elapsed >= settledFrom; ++sample)
        kept.insert(sample->picture);
    if (sample != samples.rend())
        kept.insert(sample->picture);
    auto first = samples.rbegin();
    while (std::next(first) != samples.rend() && kept.contains(std::next(first)->picture))
        ++first;
    return first->moment;
}

Result watch(ScreenWatch& screen, const Options& options)
{
    const Microseconds started = now();
    const pid_t pid = start(options.command);
    clockid_t processorClock{};
    if (clock_getcpuclockid(pid, &processorClock) != 0)
        throw std::runtime_error("cannot read the program's processor time");

    std::vector<Sample> samples;
    std::set<std::uint64_t> seen;
    Microseconds lastNewPicture = 0;
    Microseconds waited = 0;
    std::string failure;
    for (;; waited = now() - started) {
        if (!samples.empty() && waited - lastNewPicture >= options.settle)
            break;
        if (waited >= options.timeout) {
            failure = samples.empty() ? "no window appeared" : "the window never stopped changing";
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            failure = "the program ended before its window settled";
            break;
        }
        screen.waitForEvents(20);
        const Microseconds woken = now() - started;
        // The processor time first: what follows costs the program nothing, but takes time.
        const Microseconds processorTime = microseconds(processorClock);
        if (!screen.takeEvents() || !screen.hasWindow())
            continue;
        const std::uint64_t picture = screen.picture();
        if (picture == 0 || (!samples.empty() && samples.back().picture == picture))
            continue;
        samples.push_back({{woken, processorTime, residentKilobytes(pid)}, picture});
        if (seen.insert(picture).second)
            lastNewPicture = woken;
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!failure.empty())
        throw std::runtime_error(failure);
    return {finalPixels(samples, waited - options.settle), seen.size()};
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = parse(argc, argv);
        ScreenWatch screen;
        const Result result = watch(screen, options);
        std::printf("%lld %lld %ld %zu\n", result.finalPixels.elapsed, result.finalPixels.processorTime,
                    result.finalPixels.residentKilobytes, result.pictures);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zav_first_window_timer: %s\n", error.what());
        return 1;
    }
}
