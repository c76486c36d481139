// What a person sees during a start, read from the X server: the start
// benchmark runs this beside the program on the program's own display.
//
//   kestran_screen_probe <limit-ms>
//
// It prints "ready" once it listens for windows being mapped, then one line
// per event, times in milliseconds since the Unix epoch:
//   map <ms> <width> <height>       the program's window was mapped
//   frame <ms> <dark> <light> <other> <total>
//                                   the window's pixels changed: of those
//                                   sampled (every second one in each
//                                   direction), how many show
//                                   the page's near-black (#0a0a0a), how many
//                                   are light (a white flash), how many else
// The window is read every 10 ms through shared memory (so reading costs the
// program little). The probe ends after <limit-ms>, on SIGTERM, or when its
// standard input closes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t g_stop = 0;

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_nsec) / 1e6;
}

// Windows smaller than this are helpers (leaders, input windows), not the
// program's window.
constexpr int kMinSide = 200;

struct Counts {
  long dark = 0, light = 0, other = 0;
  long total() const { return dark + light + other; }
  bool operator!=(const Counts& o) const {
    return dark != o.dark || light != o.light || other != o.other;
  }
};

// Every second pixel of every second row: a quarter of the work, so that
// reading the screen every 10 ms takes little from the program measured.
Counts Classify(const XImage* image) {
  Counts c;
  for (int y = 0; y < image->height; y += 2) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        image->data + static_cast<long>(y) * image->bytes_per_line);
    for (int x = 0; x < image->width; x += 2) {
      const std::uint32_t p = row[x];
      const int r = static_cast<int>((p >> 16) & 0xff);
      const int g = static_cast<int>((p >> 8) & 0xff);
      const int b = static_cast<int>(p & 0xff);
      if (std::abs(r - 0x0a) <= 4 && std::abs(g - 0x0a) <= 4 &&
          std::abs(b - 0x0a) <= 4) {
        ++c.dark;
      } else if (r >= 0xc0 && g >= 0xc0 && b >= 0xc0) {
        ++c.light;
      } else {
        ++c.other;
      }
    }
  }
  return c;
}

// The window read through one shared-memory image of its size.
class WindowReader {
 public:
  WindowReader(Display* display, Window window, int width, int height)
      : display_(display), window_(window) {
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    image_ = XShmCreateImage(
        display, visual, static_cast<unsigned>(DefaultDepth(display, 0)),
        ZPixmap, nullptr, &shm_, static_cast<unsigned>(width),
        static_cast<unsigned>(height));
    if (image_ == nullptr) return;
    shm_.shmid = shmget(IPC_PRIVATE,
                        static_cast<size_t>(image_->bytes_per_line) *
                            static_cast<size_t>(image_->height),
                        IPC_CREAT | 0600);
    shm_.shmaddr = image_->data =
        static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(display, &shm_);
    XSync(display, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // freed once both have detached
  }
  ~WindowReader() {
    if (image_ == nullptr) return;
    XShmDetach(display_, &shm_);
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
  }
  WindowReader(const WindowReader&) = delete;
  WindowReader& operator=(const WindowReader&) = delete;

  // False once the window cannot be read (gone, or no longer viewable).
  bool Read(Counts* counts) {
    if (image_ == nullptr) return false;
    if (!XShmGetImage(display_, window_, image_, 0, 0, AllPlanes)) return false;
    *counts = Classify(image_);
    return true;
  }

 private:
  Display* display_;
  Window window_;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
};

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestran_screen_probe <limit-ms>\n");
    return 2;
  }
  const double end = NowMs() + std::atof(argv[1]);
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::signal(SIGPIPE, SIG_IGN);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "screen_probe: no display with shared memory\n");
    return 1;
  }
  // The window may go away between a map and a read.
  XSetErrorHandler(IgnoreXErrors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  WindowReader* reader = nullptr;
  Counts last{-1, -1, -1};
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
  double next_read = 0;
  while (!g_stop && NowMs() < end) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify || reader != nullptr ||
          event.xmap.override_redirect) {
        continue;
      }
      XWindowAttributes a{};
      if (!XGetWindowAttributes(display, event.xmap.window, &a) ||
          a.width < kMinSide || a.height < kMinSide) {
        continue;
      }
      std::printf("map %.1f %d %d\n", NowMs(), a.width, a.height);
      std::fflush(stdout);
      reader = new WindowReader(display, event.xmap.window, a.width, a.height);
      next_read = 0;
    }
    const double now = NowMs();
    if (reader != nullptr && now >= next_read) {
      next_read = now + 10;
      Counts counts;
      if (reader->Read(&counts) && counts != last) {
        std::printf("frame %.1f %ld %ld %ld %ld\n", now, counts.dark,
                    counts.light, counts.other, counts.total());
        std::fflush(stdout);
        last = counts;
      }
    }
    const double wait = reader != nullptr ? next_read - NowMs() : 50;
    if (poll(fds, 2, wait > 0 ? static_cast<int>(wait) + 1 : 0) > 0 &&
        (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[64];
      if (read(0, buffer, sizeof buffer) <= 0) break;  // the benchmark is gone
    }
  }
  delete reader;
  XCloseDisplay(display);
  return 0;
}
