#!/usr/bin/env bash
# Only src/desktop may include GTK, WebKit or GLib headers (GDK, GIO, GObject, libsoup and
# JavaScriptCore with them): every other folder of the host is built and tested without a
# display. Lists every include that breaks the rule and fails; prints nothing when there is none.
#   desktop_includes.sh <the repository's src folder>
set -euo pipefail
src=${1%/}
headers='gtk|gtkmm|gdk|gdkmm|gdk-pixbuf|gdkx|glib|glibmm|glib-object|glib-unix|gobject|gmodule'
headers+='|gio|giomm|gio-unix|webkit|webkit2|webkitgtk|jsc|JavaScriptCore|libsoup|libsoup-3\.0'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($headers)([/.]|-[0-9])"
found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
          --include='*.inc' "$pattern" "$src" | grep -v "^$src/desktop/" | sort || true)
if [[ -n $found ]]; then
  echo "GTK, WebKit or GLib headers included outside src/desktop:"
  echo "${found//"$src/"/src/}"
  exit 1
fi
