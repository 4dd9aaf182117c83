#include "shell.h"
  #  include <glib.h>
#include <gio/gio.h>
#include <webkit2/webkit2.h>
#include <libsoup/soup.h>
#include <jsc/jsc.h>
#include <glibmm.h>
#include <gtkmm/window.h>
#include "gdk/gdk.h"
