// The thin file layer the store's connection uses under the engine: SQLite's own Unix layer, with
// one change to what a failed read reports.
//
// The Unix layer turns a read that the system refuses with EIO (or ENXIO, ERANGE) into "the file
// system is corrupt", which the engine then reports as "database disk image is malformed", the
// same words as for a file whose content is damaged. A read the disk refuses says nothing about
// the file's content: here it stays an input/output error, and the engine's text is
// "disk I/O error". Everything else passes through unchanged, so the connection behaves exactly
// as on the Unix layer itself (same files, same locks, shared with any other connection).
#pragma once

namespace qelvo::storage {

// The layer's registered name for sqlite3_open_v2, registered on the first call (never as the
// process's default); null if the engine has no Unix layer to build on.
const char* sqlite_vfs_name();

}  // namespace qelvo::storage
