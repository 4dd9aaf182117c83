/*
 * Registers a file layer over SQLite's "unix" layer that passes every file call and every layer
 * call straight through, except that a read answering SQLITE_IOERR_CORRUPTFS is reported as
 * SQLITE_IOERR_READ. Each open file is a LayerFile followed, in the same allocation, by the Unix
 * layer's own file. layer_open points `real` at that second part, opens it through the Unix layer
 * and then installs kLayerMethods, whose members forward through real(). The registered layer
 * keeps the Unix layer in pAppData, and each layer method forwards to it. sqlite_vfs_name
 * registers the layer once per process and answers its name.
 */
#include "storage/vfs.h"

#include <sqlite3.h>

#include <cstddef>
#include <mutex>

namespace qelvo::storage {
namespace {

// The name sqlite_vfs_name answers after registration, for use as the layer argument of
// sqlite3_open_v2.
constexpr const char* kVfsName = "qelvo-unix";

// The Unix layer's file follows our own record in the same allocation.
struct LayerFile {
  // Must stay the first member: the engine hands back this sqlite3_file*, and every method casts
  // it straight to LayerFile*.
  sqlite3_file base;
  // Set by layer_open to the address just past this record, where the Unix layer's file lives in
  // the same allocation.
  sqlite3_file* real;
};
// The Unix layer's file starts at offset sizeof(LayerFile), so keeping that size a multiple of
// max_align_t's alignment keeps its start as aligned as the allocation itself.
static_assert(sizeof(LayerFile) % alignof(std::max_align_t) == 0);

// Meaningful only after layer_open has set `real` for this file.
sqlite3_file* real(sqlite3_file* file) {
  return reinterpret_cast<LayerFile*>(file)->real;
}

// The Unix layer's own method table. It is non-null whenever the engine calls through
// kLayerMethods, because layer_open installs those only after the Unix open has set its methods.
const sqlite3_io_methods& methods(sqlite3_file* file) {
  return *real(file)->pMethods;
}

int layer_close(sqlite3_file* file) {
  return methods(file).xClose(real(file));
}

int layer_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  // Every other result, success included, is returned unchanged. When the SQLite headers do not
  // define SQLITE_IOERR_CORRUPTFS, this is a plain forward.
  const int rc = methods(file).xRead(real(file), buffer, amount, offset);
#ifdef SQLITE_IOERR_CORRUPTFS
  // The system refused the read (EIO, ENXIO, ERANGE): an input/output error, not a verdict on
  // the file's content.
  if (rc == SQLITE_IOERR_CORRUPTFS) return SQLITE_IOERR_READ;
#endif
  return rc;
}

int layer_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  return methods(file).xWrite(real(file), buffer, amount, offset);
}

int layer_truncate(sqlite3_file* file, sqlite3_int64 size) {
  return methods(file).xTruncate(real(file), size);
}

int layer_sync(sqlite3_file* file, int flags) {
  return methods(file).xSync(real(file), flags);
}

int layer_file_size(sqlite3_file* file, sqlite3_int64* size) {
  return methods(file).xFileSize(real(file), size);
}

int layer_lock(sqlite3_file* file, int level) {
  return methods(file).xLock(real(file), level);
}

int layer_unlock(sqlite3_file* file, int level) {
  return methods(file).xUnlock(real(file), level);
}

int layer_check_reserved_lock(sqlite3_file* file, int* out) {
  return methods(file).xCheckReservedLock(real(file), out);
}

int layer_file_control(sqlite3_file* file, int op, void* argument) {
  return methods(file).xFileControl(real(file), op, argument);
}

int layer_sector_size(sqlite3_file* file) {
  return methods(file).xSectorSize(real(file));
}

int layer_device_characteristics(sqlite3_file* file) {
  return methods(file).xDeviceCharacteristics(real(file));
}

// The shared-memory and memory-map methods exist from versions 2 and 3 of the file methods; the
// Unix layer's files have them all.
bool has_version(sqlite3_file* file, int version) {
  // Members beyond the table's declared version are never read, so each optional method checks the
  // version before its null check.
  return methods(file).iVersion >= version;
}

int layer_shm_map(sqlite3_file* file, int page, int page_size, int extend, void volatile** mapped) {
  // Without shared memory from the Unix layer, the map request fails with the shared-memory
  // mapping error rather than calling through a missing member.
  if (!has_version(file, 2) || methods(file).xShmMap == nullptr) return SQLITE_IOERR_SHMMAP;
  return methods(file).xShmMap(real(file), page, page_size, extend, mapped);
}

int layer_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  if (!has_version(file, 2) || methods(file).xShmLock == nullptr) return SQLITE_IOERR_SHMLOCK;
  return methods(file).xShmLock(real(file), offset, n, flags);
}

void layer_shm_barrier(sqlite3_file* file) {
  // The barrier has no result, so without a Unix barrier it does nothing.
  if (has_version(file, 2) && methods(file).xShmBarrier != nullptr) {
    methods(file).xShmBarrier(real(file));
  }
}

int layer_shm_unmap(sqlite3_file* file, int delete_flag) {
  // With no shared memory there is nothing to unmap, so the call reports success.
  if (!has_version(file, 2) || methods(file).xShmUnmap == nullptr) return SQLITE_OK;
  return methods(file).xShmUnmap(real(file), delete_flag);
}

// A fetch that the Unix layer cannot do still succeeds, with a null pointer.
int layer_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  if (!has_version(file, 3) || methods(file).xFetch == nullptr) {
    *out = nullptr;  // no mapping: the engine reads instead
    return SQLITE_OK;
  }
  return methods(file).xFetch(real(file), offset, amount, out);
}

int layer_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
  // Nothing can have been fetched without xFetch, so releasing is a successful no-op.
  if (!has_version(file, 3) || methods(file).xUnfetch == nullptr) return SQLITE_OK;
  return methods(file).xUnfetch(real(file), offset, pointer);
}

// A version 3 table, so the engine may call every member down to xUnfetch. The shared-memory and
// fetch members each check the Unix table before forwarding. The initialiser is positional and
// must keep sqlite3_io_methods' field order.
const sqlite3_io_methods kLayerMethods = {
    3,
    layer_close,
    layer_read,
    layer_write,
    layer_truncate,
    layer_sync,
    layer_file_size,
    layer_lock,
    layer_unlock,
    layer_check_reserved_lock,
    layer_file_control,
    layer_sector_size,
    layer_device_characteristics,
    layer_shm_map,
    layer_shm_lock,
    layer_shm_barrier,
    layer_shm_unmap,
    layer_fetch,
    layer_unfetch,
};

// pAppData is set to the Unix layer in register_layer.
sqlite3_vfs* unix_vfs(sqlite3_vfs* layer) {
  return static_cast<sqlite3_vfs*>(layer->pAppData);
}

int layer_open(sqlite3_vfs* layer, const char* name, sqlite3_file* file, int flags,
               int* out_flags) {
  // The engine allocated szOsFile bytes for `file`, which register_layer sets to sizeof(LayerFile)
  // plus the Unix layer's szOsFile, so the second part has room for the Unix file.
  auto* own = reinterpret_cast<LayerFile*>(file);
  own->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(LayerFile));
  // Cleared so that, after the open, a Unix open that set no methods can be told apart from one
  // that did.
  own->real->pMethods = nullptr;
  sqlite3_vfs* base = unix_vfs(layer);
  // Name, flags and out_flags go to the Unix layer unchanged, and the layer handed to it is its
  // own record, not this one.
  const int rc = base->xOpen(base, name, own->real, flags, out_flags);
  // The engine closes the file through us whenever we give it methods, also after a failure.
  own->base.pMethods = own->real->pMethods != nullptr ? &kLayerMethods : nullptr;
  // The Unix layer's result is returned as it is, failures included.
  return rc;
}

int layer_delete(sqlite3_vfs* layer, const char* name, int sync_dir) {
  // Each layer-level method from here on forwards to the Unix layer and passes the Unix layer
  // itself as the first argument, so it always sees its own record.
  return unix_vfs(layer)->xDelete(unix_vfs(layer), name, sync_dir);
}

int layer_access(sqlite3_vfs* layer, const char* name, int flags, int* out) {
  return unix_vfs(layer)->xAccess(unix_vfs(layer), name, flags, out);
}

int layer_full_pathname(sqlite3_vfs* layer, const char* name, int size, char* out) {
  return unix_vfs(layer)->xFullPathname(unix_vfs(layer), name, size, out);
}

void* layer_dl_open(sqlite3_vfs* layer, const char* name) {
  return unix_vfs(layer)->xDlOpen(unix_vfs(layer), name);
}

void layer_dl_error(sqlite3_vfs* layer, int size, char* out) {
  unix_vfs(layer)->xDlError(unix_vfs(layer), size, out);
}

// A function that returns a pointer to a function taking no arguments, matching the xDlSym
// member's type.
void (*layer_dl_sym(sqlite3_vfs* layer, void* library, const char* symbol))(void) {
  return unix_vfs(layer)->xDlSym(unix_vfs(layer), library, symbol);
}

void layer_dl_close(sqlite3_vfs* layer, void* library) {
  unix_vfs(layer)->xDlClose(unix_vfs(layer), library);
}

int layer_randomness(sqlite3_vfs* layer, int size, char* out) {
  return unix_vfs(layer)->xRandomness(unix_vfs(layer), size, out);
}

int layer_sleep(sqlite3_vfs* layer, int microseconds) {
  return unix_vfs(layer)->xSleep(unix_vfs(layer), microseconds);
}

int layer_current_time(sqlite3_vfs* layer, double* out) {
  return unix_vfs(layer)->xCurrentTime(unix_vfs(layer), out);
}

int layer_get_last_error(sqlite3_vfs* layer, int size, char* out) {
  return unix_vfs(layer)->xGetLastError(unix_vfs(layer), size, out);
}

int layer_current_time_int64(sqlite3_vfs* layer, sqlite3_int64* out) {
  return unix_vfs(layer)->xCurrentTimeInt64(unix_vfs(layer), out);
}

int layer_set_system_call(sqlite3_vfs* layer, const char* name, sqlite3_syscall_ptr call) {
  return unix_vfs(layer)->xSetSystemCall(unix_vfs(layer), name, call);
}

sqlite3_syscall_ptr layer_get_system_call(sqlite3_vfs* layer, const char* name) {
  return unix_vfs(layer)->xGetSystemCall(unix_vfs(layer), name);
}

const char* layer_next_system_call(sqlite3_vfs* layer, const char* name) {
  return unix_vfs(layer)->xNextSystemCall(unix_vfs(layer), name);
}

// Registered once and never unregistered: the engine holds on to it for the process's life.
sqlite3_vfs* register_layer() {
  // The Unix layer is looked up by name. It is rejected below version 3, because the layer's table
  // forwards the system-call members, which exist only from that version.
  sqlite3_vfs* base = sqlite3_vfs_find("unix");
  if (base == nullptr || base->iVersion < 3) return nullptr;
  // The static is initialised only on the first run, so `base` is captured once. The structure
  // lives for the whole process, which registration requires.
  static sqlite3_vfs layer = {
      3,
      static_cast<int>(sizeof(LayerFile)) + base->szOsFile,
      base->mxPathname,
      nullptr,
      kVfsName,
      base,
      layer_open,
      layer_delete,
      layer_access,
      layer_full_pathname,
      layer_dl_open,
      layer_dl_error,
      layer_dl_sym,
      layer_dl_close,
      layer_randomness,
      layer_sleep,
      layer_current_time,
      layer_get_last_error,
      layer_current_time_int64,
      layer_set_system_call,
      layer_get_system_call,
      layer_next_system_call,
  };
  // The 0 registers the layer without making it the default, so only connections that name it use
  // it.
  if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) return nullptr;
  return &layer;
}

}  // namespace

const char* sqlite_vfs_name() {
  // call_once makes concurrent first calls register the layer exactly once.
  static std::once_flag once;
  static const sqlite3_vfs* registered = nullptr;
  std::call_once(once, [] { registered = register_layer(); });
  // A failed registration is not retried: every later call also answers null.
  return registered != nullptr ? registered->zName : nullptr;
}

}  // namespace qelvo::storage
