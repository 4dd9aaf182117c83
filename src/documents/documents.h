// Saving documents the interface prepared and reading backup files the user picks: the bodies of
// the commands `save_document` and `read_backup`, and the save-dialog step they share with the
// PDF export.
//
// - Both commands run on a worker thread: their dialog is shown on the main thread through
//   `Dialogs` and awaited, then the file work runs on the calling worker.
// - Nothing here keeps state or takes a lock: two saves to one path behave as
//   files::write_file_atomically says (the later move wins).
// - Paths answered to the page are made valid UTF-8 (bytes that are not become U+FFFD).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "documents/dialogs.h"
#include "json/json.h"
#include "platform/file_system.h"

namespace qelvo::documents {

// Failure texts of these commands.
inline constexpr std::string_view kNotAFileName = "defaultName must be a filename, not a path";
inline constexpr std::string_view kBadKind = "kind must be json or csv";
inline constexpr std::string_view kContentUrlsUnsupported =
    "معرفات المحتوى مدعومة في نسخة أندرويد فقط";
inline constexpr std::string_view kNoFileName = "Selected file has no name";
// A chosen path that names a folder (it ends in "/" or "/.", or a folder of that name exists)
// where a file is wanted: refused, instead of saving beside the folder under a name the user
// never confirmed, or reading the folder.
inline constexpr std::string_view kChooseAFile = "اختر ملفًا، لا مجلدًا";

// What the user chose in the save dialog.
struct SaveTarget {
  enum class Kind { kCancelled, kPath, kUrl };
  Kind kind = Kind::kCancelled;
  std::string text;  // the path or the address
  // The path's extension was added after the dialog (the user typed "summary"), so the dialog
  // never asked whether to replace a file of the final name: the caller must not replace one.
  bool extension_added = false;
};

// The answer of `read_backup`: {"name":…,"contents":…}.
struct SelectedBackupFile {
  std::string name;      // the chosen file's name without its folder, valid UTF-8
  std::string contents;  // the whole file, valid UTF-8 (a byte-order mark stays as U+FEFF)
  friend bool operator==(const SelectedBackupFile&, const SelectedBackupFile&) = default;
};
json::Value to_json(const SelectedBackupFile& file);

// The suggested name for a dialog: `default_name` with its extension replaced by `extension`
// (given without the dot, in lower case). The extension of a name is the text after its last
// dot unless that dot is the first character: "report", "report.txt" and "report." become
// "report.pdf", "a.b.c" becomes "a.b.pdf", ".notes" becomes ".notes.pdf". Refuses with
// kNotAFileName an empty name, "." and "..", and any name holding a control character (U+0000
// to U+001F, U+007F to U+009F), one of " * / : < > ? \ | or bytes that are not UTF-8.
std::expected<std::string, std::string> check_default_name(std::string_view default_name,
                                                           std::string_view extension);

// Succeeds when the extension of the path's last component equals `extension` ignoring ASCII
// case; otherwise fails with "Choose a ." + extension + " file" (also for a path without a last
// component, and for one ending in a dot, whose extension is empty).
std::expected<void, std::string> check_path_extension(std::string_view path,
                                                      std::string_view extension);

// Whether the last segment of the address's path (after its last "/", empty when the path ends
// in "/") either holds no dot or ends in "." + `extension`, ignoring ASCII case. The path is the
// part after the scheme and, for "scheme://", after the authority, without query and fragment.
bool url_has_extension(std::string_view url, std::string_view extension);

// Shows the save dialog with the suggested name (check_default_name: its failure is returned
// and no dialog is shown) and one filter, the extension in upper case with the extension, and
// turns the answer into a target:
// - nothing chosen: cancelled;
// - a path: one that names a folder fails with kChooseAFile; a last component without extension
//   gets "." + extension (and `extension_added`), and a folder of that name fails the same way;
//   then check_path_extension; the path otherwise keeps its case ("report.PDF" stays);
// - an address: url_has_extension, else "Save target must be a ." + extension + " file";
// - the dialog gone: "channel closed".
std::expected<SaveTarget, std::string> pick_save_target(Dialogs& dialogs,
                                                        std::string_view default_name,
                                                        std::string_view extension);

// `save_document` {kind, content, defaultName}: `kind` must be exactly "json" or "csv" (else
// kBadKind, before any dialog); pick_save_target; cancelled answers std::nullopt (null); an
// address fails with kContentUrlsUnsupported; a path is written with files::write_file_atomically
// (replacing a file the user agreed to replace; never one whose name got its extension after
// the dialog). Answers the full path written.
std::expected<std::optional<std::string>, std::string> save_document(Dialogs& dialogs,
                                                                     platform::FileSystem& fs,
                                                                     std::string_view kind,
                                                                     std::string_view content,
                                                                     std::string_view default_name);
std::expected<std::optional<std::string>, std::string> save_document(Dialogs& dialogs,
                                                                     std::string_view kind,
                                                                     std::string_view content,
                                                                     std::string_view default_name);

// `read_backup`: shows the open dialog with the one filter "JSON" (json), only an offer: any
// file chosen is read. Nothing chosen answers std::nullopt (null); the dialog gone fails with
// "channel closed"; an address with kContentUrlsUnsupported; a path without a last component
// with kNoFileName, one that names a folder with kChooseAFile. The file is read whole and must be
// UTF-8 (else text::kInvalidUtf8Stream); read failures are the system's text. The text is not
// checked in any other way.
std::expected<std::optional<SelectedBackupFile>, std::string> read_backup(Dialogs& dialogs,
                                                                          platform::FileSystem& fs);
std::expected<std::optional<SelectedBackupFile>, std::string> read_backup(Dialogs& dialogs);

}  // namespace qelvo::documents
