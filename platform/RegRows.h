// The rows of the registry store: keys, values with the time each was
// saved, and the deletions remembered for a while. Each function makes or
// reads rows on the caller's connection (inside the transaction the caller
// holds, for a change) and answers in the store's codes. Internal to the
// registry stand-in.
//
// A value's stamp is the time it was saved, at the user's OK; a value
// written over keeps a later stamp than the one it replaces, so that
// ChangedSince can tell whether another program saved a change after a kept
// one was made, and the later save wins.
#pragma once

#include "platform/RegStore.h"
#include "platform/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::detail {

// A key by its root and the names of the keys down to it.
struct sRegPath {
    int64_t root = 0;
    std::vector<std::string> names;
};

// One change of a save.
struct sRegOp {
    enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey };
    Kind kind = Kind::SetValue;
    sRegPath key;
    // The value's name, type and bytes (SetValue, DeleteValue).
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // When the change was made (NewStamp): a kept change is written only
    // over values saved before it.
    int64_t stamp = 0;
};

// Now, as the store stamps changes: nanoseconds since the epoch, never less
// than the last stamp this process gave.
int64_t NewStamp();

// present when the key row exists, ERROR_KEY_DELETED when not.
long CheckKey(RegStore& store, int64_t id, long present = ERROR_SUCCESS);
// Looks up one child; found = false when there is none.
long FindChild(RegStore& store, int64_t parent, std::string_view name, int64_t& id, bool& found);
// The key at parts below parent: ERROR_FILE_NOT_FOUND when missing,
// ERROR_KEY_DELETED when parent itself is gone.
long Resolve(RegStore& store, int64_t parent, const std::vector<std::string_view>& parts, int64_t& id);

// Runs a read, trying again while the database is busy.
template <typename F>
long Read(RegStore& store, F&& body)
{
    return Retry(body, [&](long result) { return result == ERROR_BUSY && !store.explicitTransaction; });
}

std::vector<std::string_view> Parts(const sRegPath& path);
// The row of a key: its own id, or for a key made by a kept save (a
// negative id) the row its path names now, none until the save is written.
long RowOf(RegStore& store, int64_t id, int64_t& row);
// The key at parts below start, made where missing; created tells whether
// the last one was new.
long EnsureKey(RegStore& store, int64_t start, const std::vector<std::string_view>& parts, int64_t& id,
               bool& created);
// Sets a value saved at stamp; the value keeps a later stamp than any it
// replaces, so a write made now always counts as the newest.
long SetRow(RegStore& store, int64_t row, std::string_view name, uint32_t type, const void* data, uint32_t bytes,
            int64_t stamp);
// Deletes a value, or a key with everything below it, and records that it
// was deleted at stamp under its path (when the path is known: root != 0).
long DeleteValueRow(RegStore& store, int64_t row, const sRegPath& key, std::string_view name, int64_t stamp);
long DeleteTree(RegStore& store, int64_t row, const sRegPath& key, int64_t stamp);
// True when the store holds a change made after op was (by its stamp) to
// what op changes: a value set or deleted later, the key or a key above it
// deleted later, or, for a key op deletes, a value below it saved later.
long ChangedSince(RegStore& store, const sRegOp& op, bool& newer);
// Copies a value out as the key's value calls answer: its size in *bytes,
// ERROR_MORE_DATA when the room *bytes gave is too small.
long CopyValue(uint32_t storedType, const void* blob, uint32_t size, uint32_t* type, void* data, uint32_t* bytes);
// The subkey names (by name) or value names and types (in order of
// creation) of a key, as the store has them and kept saves change them.
long ListSubkeys(RegStore& store, int64_t id, const sRegPath& path, std::vector<std::string>& names);
long ListValues(RegStore& store, int64_t id, const sRegPath& path,
                std::vector<std::pair<std::string, uint32_t>>& values);
// Whether a key exists, kept saves first: ERROR_SUCCESS or ERROR_FILE_NOT_FOUND.
long KeyExists(RegStore& store, const sRegPath& path);

// A change's setting as the user is told of it when it is left out: the
// key's path below its root, and the value's name.
std::string KeptChangeName(const sRegOp& op);
// Makes ops in the store's open transaction, creating the keys they need;
// ERROR_SUCCESS or the failure, with SQLite's answer in rc. A change another
// program made after an op (ChangedSince) stays: the op is skipped and named
// in replaced.
long ApplyKept(RegStore& store, const std::vector<sRegOp>& ops, int& rc, std::vector<std::string>& replaced);

} // namespace tw::detail
