// The update client: it asks the maker's update service whether a newer release exists,
// downloads the release's package, checks its minisign signature against the build's public key,
// unpacks it into a new folder beside the installed program and swaps the two folders.
//
// - The network is HTTPS only, also for every redirect (at most 5); certificates are checked
//   against the system's trust store (or, in tests, one CA file); proxies come from the
//   environment as libcurl reads them (https_proxy, no_proxy, ...).
// - A manifest answered with 204 means "no update"; a release is offered only when its version
//   is newer than the running one (is_newer_version). Its `pub_date`, when present, must be an
//   RFC 3339 date-time.
// - The package is a gzip-compressed tar archive. It is written to a private staging folder
//   beside the install folder, never to the data folder and never to the page; its signature is
//   checked before a byte of it is unpacked.
// - Unpacking refuses absolute paths, ".." components, entries written through links, links that
//   lead outside the new folder, kinds other than files, folders and symbolic links, and more
//   entries or bytes than the limits allow.
// - The new folder takes the install folder's place in one exchange of the two names (or, where
//   the file system cannot exchange, two renames with the old name restored when the second
//   fails). Any failure before the swap has completed leaves the install folder as it was and
//   removes the staging folder. An install that was killed leaves it behind: it goes at the
//   next start or before the next install (remove_stale_staging).
// - Every failure is one text for the user, in English, like the host's other texts.
// - Everything blocks: call on a worker thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.h"

namespace qelvo::update {

// ---- Versions and dates -------------------------------------------------------------------

// One or more groups of decimal digits separated by single dots, optionally followed by "-" or
// "+" and one or more letters, digits, dots or hyphens; the whole text.
bool is_version_text(std::string_view text);

// False unless both are version texts; otherwise both are cut at the first "-" or "+", split at
// the dots into numbers, and compared part by part from the left, a missing part counting as 0.
// True when the first unequal part is greater in `candidate`.
bool is_newer_version(std::string_view candidate, std::string_view current);

// True for an RFC 3339 date-time ("2025-03-01T10:20:30Z", "2025-03-01t10:20:30.5+03:00"):
// real calendar days (leap years included), hours 00-23, minutes 00-59, seconds 00-60.
bool is_rfc3339_date_time(std::string_view text);

// ---- The release manifest -----------------------------------------------------------------

// The package of this build's kind in a manifest's `platforms` object.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

struct Release {
  std::string version;
  std::string current_version;  // the running version the release was compared against
  std::string notes;            // `notes`, "" when absent
  std::string date;             // `pub_date`, "" when absent
  std::string url;              // https address of the package
  std::string signature;        // Base64 of the minisign signature file's text
  json::Value raw;              // the manifest as read
};

inline constexpr std::string_view kNotAValidRelease =
    "Could not fetch a valid release JSON from the remote";

// Reads a manifest text: kNotAValidRelease unless it is a JSON object with a text `version`;
// then nothing when that version is not newer than `current_version`; otherwise the release,
// its `pub_date` checked, its package taken from `platforms[kPlatformKey]` (or the top-level
// `url` and `signature` when the manifest has no `platforms`), the address https.
std::expected<std::optional<Release>, std::string> parse_release_manifest(
    std::string_view text, std::string_view current_version);

// ---- Signatures ---------------------------------------------------------------------------

struct PublicKey {
  std::uint8_t key_id[8];
  std::uint8_t key[32];
};

// The build's key setting: Base64 of a minisign public key file (an "untrusted comment:" line
// and the key line), or of the key line alone.
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_text);

// The key id as minisign prints it: 16 upper-case hexadecimal digits.
std::string key_id_text(const std::uint8_t (&key_id)[8]);

// Checks the file at `path` against `signature_base64` (Base64 of a minisign signature file):
// the algorithm ("Ed": the file itself is signed; "ED": its BLAKE2b-512 hash is), the key id,
// the signature of the content and the global signature over the signature and the trusted
// comment. The first fault found is the failure.
std::expected<void, std::string> verify_minisign(const std::string& path,
                                                 std::string_view signature_base64,
                                                 const PublicKey& key);

// ---- Limits and the network ---------------------------------------------------------------

struct Limits {
  std::uint64_t manifest_bytes = 1 << 20;
  std::uint64_t package_bytes = 256ull << 20;    // the download
  std::uint64_t unpacked_bytes = 1024ull << 20;  // all files of the package together
  std::uint64_t entries = 20'000;
};

struct NetworkSettings {
  // A PEM file of the certificate authorities to trust instead of the system's (tests only).
  std::optional<std::string> ca_file;
  // An HTTP proxy to go through instead of the environment's (tests only).
  std::optional<std::string> proxy;
  std::string user_agent;
  long connect_timeout_seconds = 30;
  // A transfer slower than one byte per second for this long is given up.
  long stall_seconds = 60;
  long manifest_timeout_seconds = 60;
};

// The download's events, in this order: one Started, any number of Progress, one Finished.
struct DownloadEvent {
  enum class Kind { kStarted, kProgress, kFinished } kind;
  std::optional<std::uint64_t> content_length;  // Started: the total, when the server said it
  std::uint64_t chunk_length = 0;               // Progress: bytes since the previous event
};
using DownloadEvents = std::function<void(const DownloadEvent&)>;

// ---- Installing ---------------------------------------------------------------------------

// The renames the swap makes, so that tests can make one of them fail. Each answers 0 or the
// error number.
struct FolderMoves {
  std::function<int(const std::string& a, const std::string& b)> exchange;
  std::function<int(const std::string& from, const std::string& to)> rename;
};
FolderMoves system_folder_moves();

// Where the running program lives and what an update must leave alone.
struct Installation {
  std::string install_folder;   // the folder an update replaces (program_folder)
  std::string executable_name;  // the program's path in it ("bin/qelvora"): the package's too
  std::string data_folder;      // never touched; an install folder holding it is not updated
  bool portable = false;        // portable copies are not updated in place
};

// The install folder and the program's path in it, for the program at `executable`. The
// installed edition keeps its program in "bin" of its folder, beside "share" and install.sh,
// the layout of its package: for a program in a folder named "bin" that is the folder above
// (unless that is the root); for any other program its own folder.
std::pair<std::string, std::string> program_folder(const std::string& executable);

inline constexpr std::string_view kPortableRefusal =
    "A portable copy is not updated in place: download the new version from the maker's site";

// Removes what earlier installs left beside `install_folder`, killed before they could: folders
// named as an install names its staging folder (".<install folder's name>-update-" and six
// letters or digits), of this user, that no running install holds, with everything in them.
// Nothing else is touched, and nothing at all while the install folder is missing (a staging
// folder may then hold the only copy of the program). Answers the folders removed.
std::vector<std::string> remove_stale_staging(const std::string& install_folder);

// Unpacks the tar.gz at `package` into `target` (a folder that must not exist yet), under the
// rules above and `limits`, then checks that `executable_name` is a file at its top.
std::expected<void, std::string> unpack_package(const std::string& package,
                                                const std::string& target,
                                                const std::string& executable_name,
                                                const Limits& limits);

// Puts `staged` in the place of `install_folder` and removes what was there. On failure the
// install folder holds what it held before.
std::expected<void, std::string> swap_in(const std::string& staged,
                                         const std::string& install_folder,
                                         const FolderMoves& moves);

// ---- The client ---------------------------------------------------------------------------

struct UpdaterSettings {
  std::string endpoint;         // the manifest's https address
  std::string public_key;       // as parse_public_key reads it
  std::string current_version;  // the running version
  NetworkSettings network;
  Limits limits;
  FolderMoves moves = system_folder_moves();
};

// The release offered by the last check, as the page sees it: {"rid", "version",
// "currentVersion", "date", "body", "rawJson"}. The package's address and signature stay here.
class UpdateClient {
 public:
  // `installation` is asked when an install starts (the program's folders are known only once
  // start-up has decided them).
  UpdateClient(UpdaterSettings settings, std::function<Installation()> installation);
  UpdateClient(UpdaterSettings settings, Installation installation)
      : UpdateClient(std::move(settings), [installation] { return installation; }) {}

  // Asks the service. Nothing when there is no newer release; otherwise the release's record
  // for the page, whose "rid" names it for download_and_install.
  std::expected<std::optional<json::Value>, std::string> check();

  // Downloads, verifies and installs the release that `rid` names. One at a time: a call while
  // another runs fails with kInstallRunning. Answers once the new version is in place; the
  // caller then restarts the program.
  std::expected<void, std::string> download_and_install(std::int64_t rid,
                                                        const DownloadEvents& events);

  // remove_stale_staging() beside the program's install folder (the program calls it at start;
  // an install calls it itself). Blocks while it removes: call on a worker thread.
  std::vector<std::string> remove_stale_staging();

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
  std::function<Installation()> installation_;
  std::mutex staging_mutex_;  // held while stale staging folders go and a new one is made
  std::mutex mutex_;          // guards the two fields below
  std::vector<std::pair<std::int64_t, Release>> releases_;
  bool installing_ = false;
};

inline constexpr std::string_view kInstallRunning = "An update is already being installed";
inline constexpr std::string_view kUnknownRelease =
    "This update is no longer known: check for updates again";

// The page hears of a download through this event, one payload per DownloadEvent:
//   {"rid":1,"event":"Started","data":{"contentLength":1234}}   (no contentLength when unknown)
//   {"rid":1,"event":"Progress","data":{"chunkLength":65536}}
//   {"rid":1,"event":"Finished","data":{}}
inline constexpr std::string_view kDownloadEventName = "updater-download";
std::string download_event_json(std::int64_t rid, const DownloadEvent& event);

}  // namespace qelvo::update
