/*
 * Wraps another file system and passes each call through to it. A test can make chosen calls fail
 * with an errno, make writes accept nothing or only a limited number of bytes, change the first
 * byte of a read, fix random bytes to a pattern, or run an action before a kind of call. Every
 * operation goes through `enter`, which counts and logs the call, runs that kind's actions and
 * picks the fault that applies. One mutex is shared with the setters, so tests may arm faults
 * while other threads use the file system.
 */
#include "platform/fault_injecting_file_system.h"

#include <utility>

namespace qelvo::platform {

// Names an operation for messages; a value outside the enumeration gives "?".
const char* fs_op_name(FsOp op) {
  switch (op) {
    case FsOp::kCreateExclusive:
      return "create_exclusive";
    case FsOp::kWrite:
      return "write";
    case FsOp::kSync:
      return "sync";
    case FsOp::kClose:
      return "close";
    case FsOp::kReadFile:
      return "read_file";
    case FsOp::kSetNormalMode:
      return "set_normal_mode";
    case FsOp::kRenameReplace:
      return "rename_replace";
    case FsOp::kRenameNoReplace:
      return "rename_no_replace";
    case FsOp::kSyncDirectory:
      return "sync_directory";
    case FsOp::kRemoveFile:
      return "remove_file";
    case FsOp::kCreateDirectories:
      return "create_directories";
    case FsOp::kExists:
      return "exists";
    case FsOp::kRandomBytes:
      return "random_bytes";
    case FsOp::kSyncFile:
      return "sync_file";
    case FsOp::kSetPrivateMode:
      return "set_private_mode";
    case FsOp::kCreatePrivateFile:
      return "create_private_file";
    case FsOp::kRestrictToOwner:
      return "restrict_to_owner";
    case FsOp::kListFolder:
      return "list_folder";
  }
  return "?";
}

// A fault counts calls from the moment it is added: `nth` is relative to the calls already made,
// so with three writes done, nth 2 arms the fifth write. An always-fault covers that call and
// every later one.
void FaultInjectingFileSystem::add(FsOp op, Effect effect, int errnum, int nth, bool always) {
  std::lock_guard lock(mutex_);
  faults_.push_back(Fault{op, effect, errnum, calls_[static_cast<std::size_t>(op)] + nth, always});
}

void FaultInjectingFileSystem::fail(FsOp op, int errnum, int nth) {
  add(op, Effect::kFail, errnum, nth, false);
}

void FaultInjectingFileSystem::fail_always(FsOp op, int errnum) {
  add(op, Effect::kFail, errnum, 1, true);
}

// The armed write reports 0 bytes written without touching the file.
void FaultInjectingFileSystem::write_accepts_nothing(int nth) {
  add(FsOp::kWrite, Effect::kAcceptNothing, 0, nth, false);
}

// 0 means no limit; any larger write is cut to this many bytes, so callers see a short write.
void FaultInjectingFileSystem::limit_writes_to(std::size_t max_bytes) {
  std::lock_guard lock(mutex_);
  write_limit_ = max_bytes;
}

// The armed read still reads the file, then flips the lowest bit of its first byte, or gives an
// empty file the single byte 'x'. The read succeeds, but its content differs from what was
// written.
void FaultInjectingFileSystem::corrupt_read(int nth) {
  add(FsOp::kReadFile, Effect::kCorrupt, 0, nth, false);
}

// The pattern repeats, and its position carries over between calls: pattern {1, 2, 3} fills four
// bytes with 1, 2, 3, 1, and the next call starts at 2. An empty pattern hands random bytes back
// to the wrapped file system.
void FaultInjectingFileSystem::fix_random_bytes(std::vector<std::uint8_t> pattern) {
  std::lock_guard lock(mutex_);
  random_pattern_ = std::move(pattern);
  random_position_ = 0;
}

void FaultInjectingFileSystem::before(FsOp op,
                                      std::function<void(const std::string& path)> action) {
  std::lock_guard lock(mutex_);
  actions_.emplace_back(op, std::move(action));
}

int FaultInjectingFileSystem::calls(FsOp op) const {
  std::lock_guard lock(mutex_);
  return calls_[static_cast<std::size_t>(op)];
}

std::vector<FsOp> FaultInjectingFileSystem::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// The actions are copied out under the lock and run after it is released, because an action may
// call this file system and the mutex is not recursive.
FaultInjectingFileSystem::Call FaultInjectingFileSystem::enter(FsOp op, const std::string& path) {
  std::vector<std::function<void(const std::string&)>> actions;
  Call call;
  {
    std::lock_guard lock(mutex_);
    call.number = ++calls_[static_cast<std::size_t>(op)];
    log_.push_back(op);
    for (const auto& [action_op, action] : actions_) {
      if (action_op == op) actions.push_back(action);
    }
    // Faults are checked in the order they were added, and the first match wins. A one-off fault
    // matches only its exact call number, so it stays in the list but never matches again as the
    // numbers only grow.
    for (const Fault& fault : faults_) {
      if (fault.op == op &&
          (fault.always ? call.number >= fault.from_call : call.number == fault.from_call)) {
        call.fault = fault;
        break;
      }
    }
  }
  // Outside the lock: an action may use this file system itself.
  for (const auto& action : actions) action(path);
  return call;
}

namespace {
std::unexpected<FsError> injected(int errnum) {
  return std::unexpected(os_error(errnum));
}
}  // namespace

FsResult<int> FaultInjectingFileSystem::create_exclusive(const std::string& path) {
  if (auto call = enter(FsOp::kCreateExclusive, path); call.fault) {
    return injected(call.fault->errnum);
  }
  return base_.create_exclusive(path);
}

FsResult<std::size_t> FaultInjectingFileSystem::write(int fd, std::string_view bytes) {
  // Writes have no path, so actions for them receive an empty string.
  auto call = enter(FsOp::kWrite, "");
  if (call.fault) {
    if (call.fault->effect == Effect::kAcceptNothing) return 0;
    return injected(call.fault->errnum);
  }
  std::size_t limit;
  {
    std::lock_guard lock(mutex_);
    limit = write_limit_;
  }
  if (limit != 0 && bytes.size() > limit) bytes = bytes.substr(0, limit);
  return base_.write(fd, bytes);
}

FsResult<void> FaultInjectingFileSystem::sync(int fd) {
  if (auto call = enter(FsOp::kSync, ""); call.fault) return injected(call.fault->errnum);
  return base_.sync(fd);
}

// Close is counted and logged and runs its actions, but no fault is applied to it.
void FaultInjectingFileSystem::close(int fd) {
  enter(FsOp::kClose, "");
  base_.close(fd);
}

FsResult<std::string> FaultInjectingFileSystem::read_file(const std::string& path) {
  auto call = enter(FsOp::kReadFile, path);
  // Only a failing fault stops the read; a corrupting fault lets it go on to the wrapped read.
  if (call.fault && call.fault->effect == Effect::kFail) return injected(call.fault->errnum);
  auto content = base_.read_file(path);
  if (call.fault && content) {
    if (content->empty()) {
      content->push_back('x');
    } else {
      (*content)[0] = static_cast<char>((*content)[0] ^ 0x01);
    }
  }
  return content;
}

FsResult<void> FaultInjectingFileSystem::set_normal_mode(const std::string& path) {
  if (auto call = enter(FsOp::kSetNormalMode, path); call.fault) {
    return injected(call.fault->errnum);
  }
  return base_.set_normal_mode(path);
}

FsResult<void> FaultInjectingFileSystem::set_private_mode(const std::string& path) {
  if (auto call = enter(FsOp::kSetPrivateMode, path); call.fault) {
    return injected(call.fault->errnum);
  }
  return base_.set_private_mode(path);
}

FsResult<bool> FaultInjectingFileSystem::create_private_file(const std::string& path) {
  if (auto call = enter(FsOp::kCreatePrivateFile, path); call.fault) {
    return injected(call.fault->errnum);
  }
  return base_.create_private_file(path);
}

FsResult<void> FaultInjectingFileSystem::restrict_to_owner(const std::string& path) {
  if (auto call = enter(FsOp::kRestrictToOwner, path); call.fault) {
    return injected(call.fault->errnum);
  }
  return base_.restrict_to_owner(path);
}

FsResult<void> FaultInjectingFileSystem::rename_replace(const std::string& from,
                                                        const std::string& to) {
  // For renames, the actions receive the destination path.
  if (auto call = enter(FsOp::kRenameReplace, to); call.fault) return injected(call.fault->errnum);
  return base_.rename_replace(from, to);
}

FsResult<void> FaultInjectingFileSystem::rename_no_replace(const std::string& from,
                                                           const std::string& to) {
  if (auto call = enter(FsOp::kRenameNoReplace, to); call.fault) {
    return injected(call.fault->errnum);
  }
  return base_.rename_no_replace(from, to);
}

FsResult<void> FaultInjectingFileSystem::sync_directory(const std::string& path) {
  if (auto call = enter(FsOp::kSyncDirectory, path); call.fault) {
    return injected(call.fault->errnum);
  }
  return base_.sync_directory(path);
}

FsResult<void> FaultInjectingFileSystem::sync_file(const std::string& path) {
  if (auto call = enter(FsOp::kSyncFile, path); call.fault) return injected(call.fault->errnum);
  return base_.sync_file(path);
}

FsResult<void> FaultInjectingFileSystem::remove_file(const std::string& path) {
  if (auto call = enter(FsOp::kRemoveFile, path); call.fault) return injected(call.fault->errnum);
  return base_.remove_file(path);
}

FsResult<void> FaultInjectingFileSystem::create_directories(const std::string& path) {
  if (auto call = enter(FsOp::kCreateDirectories, path); call.fault) {
    return injected(call.fault->errnum);
  }
  return base_.create_directories(path);
}

FsResult<bool> FaultInjectingFileSystem::exists(const std::string& path) {
  if (auto call = enter(FsOp::kExists, path); call.fault) return injected(call.fault->errnum);
  return base_.exists(path);
}

FsResult<std::vector<std::string>> FaultInjectingFileSystem::list_folder(const std::string& path) {
  if (auto call = enter(FsOp::kListFolder, path); call.fault) return injected(call.fault->errnum);
  return base_.list_folder(path);
}

FsResult<void> FaultInjectingFileSystem::random_bytes(std::span<std::uint8_t> out) {
  // A fault on random bytes fails the call before any pattern is used.
  if (auto call = enter(FsOp::kRandomBytes, ""); call.fault) return injected(call.fault->errnum);
  {
    std::lock_guard lock(mutex_);
    if (!random_pattern_.empty()) {
      for (auto& byte : out) {
        byte = random_pattern_[random_position_];
        random_position_ = (random_position_ + 1) % random_pattern_.size();
      }
      return {};
    }
  }
  return base_.random_bytes(out);
}

}  // namespace qelvo::platform
