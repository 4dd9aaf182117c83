#!/usr/bin/env bash
# Installs @QELVO_PRODUCT_NAME@ for the user who runs it, from the unpacked package this script
# lies in: the program into a folder of the user's own (~/.local/lib/@QELVO_IDENTIFIER@ unless
# --dir names another), its menu entry and icons under ~/.local/share. --uninstall removes exactly
# those again. Nothing outside the user's home is touched, and the household's data folder never.
# The program's updates replace its folder; the menu entry names the folder and keeps working.
set -euo pipefail

identifier='@QELVO_IDENTIFIER@'
product='@QELVO_PRODUCT_NAME@'
program='@QELVO_PROGRAM_NAME@'
# What the package holds, and so what an installed folder holds.
shipped=(install.sh bin share)

say() { printf '%s\n' "$*"; }
fail() {
  printf 'install.sh: %s\n' "$*" >&2
  exit 1
}
usage() {
  say "الاستعمال: install.sh [--dir المجلد] [--uninstall]"
  say "  بلا خيارات: يثبّت ${product} للمستخدم الحالي في ~/.local/lib/${identifier}"
  say "  ويضيفه إلى قائمة البرامج."
  say "  --dir المجلد   يثبّت في مجلد آخر يملكه المستخدم (أو يزيل التثبيت منه)."
  say "  --uninstall    يزيل البرنامج ومدخله في القائمة وأيقوناته؛ مجلد بيانات الأسرة يبقى كما هو."
}

action=install
target=
while [ $# -gt 0 ]; do
  case $1 in
    --uninstall) action=uninstall ;;
    --dir)
      [ $# -ge 2 ] || fail "الخيار --dir يحتاج إلى اسم مجلد."
      target=$2
      shift
      ;;
    --dir=*) target=${1#--dir=} ;;
    -h | --help)
      usage
      exit 0
      ;;
    *)
      usage >&2
      exit 2
      ;;
  esac
  shift
done

case ${HOME:-} in
  /*) ;;
  *) fail "لا يُعرف المجلد الشخصي للمستخدم (HOME)." ;;
esac
# The same rule as the program's own for its data folder.
data_home=${XDG_DATA_HOME:-}
case $data_home in
  /*) ;;
  *) data_home=$HOME/.local/share ;;
esac
data_folder=$data_home/$identifier
target=${target:-$HOME/.local/lib/$identifier}
case $target in
  /*) ;;
  *) target=$PWD/$target ;;
esac
target=$(realpath -m -- "$target")
case $target in
  # The menus look for the program under the exec line's path before its % escapes are read.
  *[[:cntrl:]%]*) fail "اسم المجلد يحوي محرفاً لا تقبله قوائم البرامج؛ اختر مجلداً آخر بالخيار --dir: $target" ;;
esac
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd -P)
entry=$data_home/applications/$identifier.desktop
icons=$data_home/icons/hicolor

# True when $1 is $2 or lies inside it (both resolved).
inside() {
  local inner outer
  inner=$(realpath -m -- "$1")
  outer=$(realpath -m -- "$2")
  [ "$inner" = "$outer" ] || [ "${inner#"$outer"/}" != "$inner" ]
}

# A folder laid out as the package is: an installation, or the unpacked package itself.
is_program_folder() {
  [ -f "$1/install.sh" ] && [ -f "$1/bin/$program" ] && [ -f "$1/share/applications/$identifier.desktop" ]
}

# The desktop entry's exec line for the program in $1: quoted when the path holds a character
# that the line reserves, then escaped as a string value.
exec_line() {
  local path=$1/bin/$program
  if [[ $path == *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?#\(\)\`]* ]]; then
    path=${path//\\/\\\\}
    path=${path//\"/\\\"}
    path=${path//\`/\\\`}
    path=${path//\$/\\\$}
    path="\"$path\""
  fi
  printf '%s' "${path//\\/\\\\}"
}

refresh_caches() {
  if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$data_home/applications" ]; then
    update-desktop-database -q "$data_home/applications" || say "تعذر تحديث فهرس قائمة البرامج."
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -d "$icons" ]; then
    touch "$icons"
    gtk-update-icon-cache -q -f -t "$icons" || say "تعذر تحديث فهرس الأيقونات."
  fi
}

# The data folder is the household's: the program's folder is never it, inside it or around it.
if inside "$target" "$data_folder" || inside "$data_folder" "$target"; then
  fail "لا يُثبَّت البرنامج في مجلد بيانات الأسرة ولا حوله: $target"
fi

install_program() {
  is_program_folder "$here" || fail "هذا المجلد لا يحوي حزمة ${product} كاملة: $here"
  if [ "$here" != "$target" ]; then
    if inside "$target" "$here" || inside "$here" "$target"; then
      fail "لا يُثبَّت البرنامج داخل الحزمة نفسها ولا حولها: $target"
    fi
    if [ -e "$target" ] && ! is_program_folder "$target" &&
      [ -n "$(ls -A -- "$target" 2>/dev/null || echo x)" ]; then
      fail "المجلد $target موجود ويحوي ملفات أخرى؛ اختر مجلداً آخر بالخيار --dir."
    fi
    local parent name staging aside
    parent=$(dirname -- "$target")
    name=$(basename -- "$target")
    mkdir -p -- "$parent"
    say "نسخ البرنامج إلى $target ..."
    staging=$(mktemp -d -- "$parent/.$name-install-XXXXXX")
    trap 'rm -rf -- "$staging"' EXIT
    for item in "${shipped[@]}"; do cp -R -- "$here/$item" "$staging/"; done
    chmod 755 -- "$staging"
    if [ -e "$target" ]; then
      # The installed version steps aside and comes back if the new one cannot take its place.
      aside=$(mktemp -u -- "$parent/.$name-old-XXXXXX")
      mv -T -- "$target" "$aside"
      if ! mv -T -- "$staging" "$target"; then
        mv -T -- "$aside" "$target"
        fail "تعذر وضع البرنامج في $target"
      fi
      rm -rf -- "$aside"
    else
      mv -T -- "$staging" "$target"
    fi
    trap - EXIT
  fi

  say "إضافة ${product} إلى قائمة البرامج ..."
  mkdir -p -- "$data_home/applications"
  local exec line
  exec=$(exec_line "$target")
  {
    while IFS= read -r line || [ -n "$line" ]; do
      case $line in
        Exec=*) printf 'Exec=%s\n' "$exec" ;;
        *) printf '%s\n' "$line" ;;
      esac
    done <"$target/share/applications/$identifier.desktop"
  } >"$entry.part"
  mv -f -- "$entry.part" "$entry"
  local icon relative
  for icon in "$target"/share/icons/hicolor/*/apps/"$identifier".*; do
    [ -f "$icon" ] || continue
    relative=${icon#"$target/share/icons/hicolor/"}
    mkdir -p -- "$icons/$(dirname -- "$relative")"
    cp -f -- "$icon" "$icons/$relative.part"
    mv -f -- "$icons/$relative.part" "$icons/$relative"
  done
  refresh_caches
  say "ثُبِّت ${product} في $target، وهو في قائمة البرامج باسم «${product}»."
  say "لإزالته: \"$target/install.sh\" --uninstall$([ "$target" = "$HOME/.local/lib/$identifier" ] || printf ' --dir "%s"' "$target")"
}

uninstall_program() {
  is_program_folder "$target" || fail "لا يوجد تثبيت لـ ${product} في $target"
  # The menu entry and the icons are removed only when the entry is this installation's.
  if [ -f "$entry" ] && grep -qxF -- "Exec=$(exec_line "$target")" "$entry"; then
    rm -f -- "$entry"
    rm -f -- "$icons"/*/apps/"$identifier".png "$icons"/*/apps/"$identifier".svg
  elif [ -f "$entry" ]; then
    say "مدخل القائمة $entry يعود إلى تثبيت آخر، فبقي كما هو."
  fi
  local parent name
  parent=$(dirname -- "$target")
  name=$(basename -- "$target")
  # With the program go what its updates and this script left beside it after an interruption.
  rm -rf -- "$parent/.$name-update-"?????? "$parent/.$name-install-"?????? "$parent/.$name-old-"??????
  rm -rf -- "$target"
  refresh_caches
  say "أزيل ${product} من $target ومن قائمة البرامج."
  if [ -d "$data_folder" ]; then
    say "بيانات الأسرة باقية في $data_folder"
  fi
}

if [ "$action" = install ]; then install_program; else uninstall_program; fi
