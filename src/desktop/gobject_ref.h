// Owned references to GLib objects kept beyond one scope (members), released when the holder
// goes. Within one scope, g_autoptr and g_autofree do the same.
#pragma once

#include <glib-object.h>

#include <memory>

namespace qelvo::desktop {

// Calls `release` on the held pointer (g_object_unref, g_main_loop_unref, ...).
template <auto release>
struct Release {
  template <class T>
  void operator()(T* held) const {
    release(held);
  }
};

// Takes over a reference the caller owns (transfer full).
template <class T>
using GObjectRef = std::unique_ptr<T, Release<&g_object_unref>>;
using MainLoopRef = std::unique_ptr<GMainLoop, Release<&g_main_loop_unref>>;

}  // namespace qelvo::desktop
