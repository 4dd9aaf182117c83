// Screenshots of a start: waits until a window of the given title is mapped on the display, then
// takes the screen every <every_ms> milliseconds, <count> times, as <folder>/NN.png, and a
// contact sheet of them all (sheet.png). For each picture it prints its time from the mapping
// and how much of it is one colour, so that an empty frame shows in the output too.
//
//   window_shots <folder> <title> <count> <every_ms>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Monotonic, unlike a wall clock, because every time printed here is an interval from the window's
// mapping.
double now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void sleep_until(double at_ms) {
  // Returns at once when the moment has passed; otherwise splits the rest into seconds and
  // nanoseconds, e.g. 1500.5 ms left gives 1 s and 500,500,000 ns.
  const double left = at_ms - now_ms();
  if (left <= 0) return;
  timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(std::fmod(left, 1000) * 1e6)};
  nanosleep(&wait, nullptr);
}

// Looks only at the root's direct children, skips any not viewable, and needs the window name to
// equal the title exactly; the scan stops at the first match.
bool mapped_with_title(Display* display, Window root, const std::string& title) {
  Window parent = 0, found_root = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &found_root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      found = title == name;
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

GdkPixbuf* take(Display* display, Window root, int width, int height) {
  // Takes the whole screen at once; a failed capture returns null and main ends with status 1.
  XImage* image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red, green and blue are read from bits 16–23, 8–15 and 0–7 of each pixel value.
      const unsigned long pixel = XGetPixel(image, x, y);
      guchar* out = pixels + y * stride + x * 3;
      out[0] = static_cast<guchar>((pixel >> 16) & 0xff);
      out[1] = static_cast<guchar>((pixel >> 8) & 0xff);
      out[2] = static_cast<guchar>(pixel & 0xff);
    }
  }
  XDestroyImage(image);
  return picture;
}

// The most common colour of the picture and its share of the pixels.
std::pair<std::string, double> main_colour(GdkPixbuf* picture) {
  const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  std::map<unsigned, long> counts;
  // Counts every second pixel of every second row, a quarter of the picture, so the share is of
  // those samples.
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      const guchar* p = pixels + y * stride + x * 3;
      ++counts[(unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]];
    }
  }
  long total = 0, best = 0;
  unsigned colour = 0;
  for (const auto& [c, n] : counts) {
    total += n;
    // The map runs in ascending colour order and only a strictly larger count replaces the best,
    // so among equally common colours the lowest value wins; an empty picture gives #000000 and a
    // share of 0.
    if (n > best) best = n, colour = c;
  }
  // Room for "#", six hex digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", colour);
  return {text, total ? static_cast<double>(best) / static_cast<double>(total) : 0};
}

}  // namespace

int main(int argc, char** argv) {
  // A usage error ends with status 2; no display, no window or a failed capture end with 1.
  if (argc != 5) {
    std::fprintf(stderr, "usage: window_shots <folder> <title> <count> <every_ms>\n");
    return 2;
  }
  const std::string folder = argv[1], title = argv[2];
  const int count = std::atoi(argv[3]);
  const double every = std::atof(argv[4]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_shots: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes screen;
  XGetWindowAttributes(display, root, &screen);
  // Flushed so that a process reading this output knows the display is open before it starts the
  // program being watched.
  std::printf("ready\n");
  std::fflush(stdout);

  // Polls every 2 ms for up to a minute; the mapping time is therefore up to about one poll late.
  const double give_up = now_ms() + 60'000;
  while (!mapped_with_title(display, root, title)) {
    if (now_ms() > give_up) {
      std::fprintf(stderr, "window_shots: no window \"%s\"\n", title.c_str());
      return 1;
    }
    sleep_until(now_ms() + 2);
  }
  const double mapped = now_ms();
  std::vector<GdkPixbuf*> pictures;
  for (int i = 0; i < count; ++i) {
    // Each shot is due at mapped + i × every, not after the previous shot, so slow captures add no
    // drift; a capture longer than the interval makes the next one start at once.
    sleep_until(mapped + i * every);
    const double at = now_ms() - mapped;
    GdkPixbuf* picture = take(display, root, screen.width, screen.height);
    if (!picture) return 1;
    const auto [colour, share] = main_colour(picture);
    std::printf("%02d %7.1f ms  %s %5.1f %%\n", i, at, colour.c_str(), share * 100);
    std::fflush(stdout);
    pictures.push_back(picture);
  }
  // Saved after the series, so that writing the files does not delay it.
  const int columns = 8, thumb_w = screen.width / 6, thumb_h = screen.height / 6;
  // Rounds up: 20 pictures in 8 columns give 3 rows; at 1920×1080 each thumbnail is 320×180 in a
  // 324×184 cell.
  const int rows = (count + columns - 1) / columns;
  GdkPixbuf* sheet =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, columns * (thumb_w + 4), rows * (thumb_h + 4));
  gdk_pixbuf_fill(sheet, 0xff00ffff);  // magenta between the pictures
  for (int i = 0; i < count; ++i) {
    char name[32];
    // Files go straight into the given folder, which must already exist.
    std::snprintf(name, sizeof name, "/%02d.png", i);
    gdk_pixbuf_save(pictures[i], (folder + name).c_str(), "png", nullptr, nullptr);
    GdkPixbuf* small = gdk_pixbuf_scale_simple(pictures[i], thumb_w, thumb_h, GDK_INTERP_BILINEAR);
    // The +2 leaves a 2-pixel margin on each side of the thumbnail within its cell.
    gdk_pixbuf_copy_area(small, 0, 0, thumb_w, thumb_h, sheet, (i % columns) * (thumb_w + 4) + 2,
                         (i / columns) * (thumb_h + 4) + 2);
    g_object_unref(small);
    g_object_unref(pictures[i]);
  }
  gdk_pixbuf_save(sheet, (folder + "/sheet.png").c_str(), "png", nullptr, nullptr);
  g_object_unref(sheet);
  XCloseDisplay(display);
  return 0;
}
