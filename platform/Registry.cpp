// The key face of the store: every call checks its key, access and
// arguments first, reads what this process saved before the store has it,
// and answers in a RegResult or RegRead; nothing throws. Where a change goes
// (a transaction, the thread's save, kept for later) is RegSave's business.
#include "platform/Registry.h"

#include "platform/RegRows.h"
#include "platform/RegSave.h"
#include "platform/RegStore.h"
#include "platform/UserPaths.h"

#include <algorithm>
#include <ostream>
#include <strings.h>
#include <utility>

namespace tw {

using detail::RegStore;

// Asked for anew at each call and not kept here, so a change of the home folder shows in the next
// path built from it.
std::string RegistryFolder()
{
    return TidewellHomeFolder();
}

std::string RegistryDatabasePath()
{
    return RegistryFolder() + "/registry.db";
}

// ---- RegResult ----

std::string RegResult::Text() const
{
    switch (m_fault) {
    case RegFault::None: return "no fault";
    case RegFault::NotFound: return "not found";
    case RegFault::AccessDenied: return "access denied";
    case RegFault::BadKey: return "no key open";
    case RegFault::BadData: return "a value of another type";
    case RegFault::BadArgument: return "a name, path or value out of bounds";
    case RegFault::Busy: return "the settings store is busy";
    case RegFault::MoreData: return "a value too long";
    case RegFault::NoMoreItems: return "no more items";
    case RegFault::CantOpen: return "the settings store cannot be opened";
    case RegFault::CantRead: return "the settings store cannot be read";
    case RegFault::CantWrite: return "the settings store cannot be written";
    case RegFault::KeyDeleted: return "the key was deleted";
    case RegFault::Abandoned: return "the save was given up";
    case RegFault::NoTransaction: return "no transaction active";
    }
    // Reached by a number without a name above: FaultOf casts a code to RegFault without checking
    // it.
    return "settings fault " + std::to_string(static_cast<long>(m_fault));
}

// Prints words and number together, for example "not found (2)".
std::ostream& operator<<(std::ostream& out, const RegResult& result)
{
    return out << result.Text() << " (" << static_cast<long>(result.Fault()) << ")";
}

// ---- CRegKey ----

namespace {

using detail::Kept;
using detail::ListSubkeys;
using detail::ListValues;
using detail::Parts;
using detail::RowOf;
using detail::sRegOp;
using detail::sRegPath;

// Splits a key path at "\", skipping empty parts, and checks the limits.
long SplitPath(std::string_view path, std::vector<std::string_view>& parts)
{
    // The parts are views into path and must not outlive the caller's text. "\A\\B\" gives A and
    // B; an empty path, or one of separators only, gives no parts and still succeeds, which
    // OpenKey takes as the parent itself and DeleteKey refuses.
    parts.clear();
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string_view::npos) {
            next = path.size();
        }
        if (next > pos) {
            std::string_view part = path.substr(pos, next - pos);
            // Tested before the part is added, so a path of exactly kRegMaxKeyDepth parts passes
            // and one more fails. The name length is counted in bytes.
            if (part.size() > kRegMaxKeyNameLength || parts.size() >= kRegMaxKeyDepth) {
                return ERROR_INVALID_PARAMETER;
            }
            parts.push_back(part);
        }
        // After the last part this lies one past the end of path, which ends the loop.
        pos = next + 1;
    }
    return ERROR_SUCCESS;
}

// Only the length is limited; the empty name is valid.
bool ValidValueName(std::string_view name)
{
    return name.size() <= kRegMaxValueNameLength;
}

// Reads the first row sql gives for the key row (?1, then bound): row
// gives the answer; without a row, missing, or the fault of a key deleted
// meanwhile. Tried again while the store is busy.
template <typename Bound, typename Row>
long ReadOneRow(RegStore& store, int64_t key, const char* sql, const Bound& bound, long missing, Row&& row)
{
    return detail::Read(store, [&]() -> long {
        // Built inside the retried body, so each try binds afresh and the statement is reset
        // before the next one starts.
        detail::Stmt st(store, sql, key, bound);
        bool found = false;
        if (const long result = st.Next(found, ERROR_CANTREAD); result != ERROR_SUCCESS) {
            return result;
        }
        if (found) {
            // row must copy what it wants to keep: the column pointers of st are no longer valid
            // once the statement is reset on the way out.
            return row(st);
        }
        return detail::CheckKey(store, key, missing);
    });
}

// A read's answer: the value, or the fault when result is one.
template <typename T>
RegRead<T> Answer(long result, T value)
{
    // On a fault the value is dropped: a failed ReadGrowing can leave a buffer of zeros or partly
    // read bytes in it.
    if (result != ERROR_SUCCESS) {
        return FaultOf(result);
    }
    return RegRead<T>(std::move(value));
}

// Whether kept saves are in play for a key: reads then look at them first.
bool Overlaid(int64_t id)
{
    // A negative id belongs to a key that a kept save made and that had no row in the store, so
    // the kept saves are asked about it in any case.
    return id < 0 || RegistrySavesKept();
}

// A change of the key id, stamped now, naming the key by its path when this
// process knows it (else root 0: the change cannot be kept).
sRegOp NewOp(sRegOp::Kind kind, int64_t id)
{
    // The caller fills in the name, type and data that its kind of change needs.
    sRegOp op;
    op.kind = kind;
    detail::PathOfKey(id, op.key);
    op.stamp = detail::NewStamp();
    return op;
}

} // namespace

// The moved-from key is closed and answers BadKey until it is opened again. The transaction
// pointer is copied, not taken, so both objects stay tied to the same transaction; neither owns
// it.
CRegKey::CRegKey(CRegKey&& other) noexcept
    : m_hKey(std::exchange(other.m_hKey, {})), m_access(std::exchange(other.m_access, 0)),
      m_transaction(other.m_transaction)
{
}

// The target takes over the other key's transaction as well, so its later changes go there and no
// longer to the one it had.
CRegKey& CRegKey::operator=(CRegKey&& other) noexcept
{
    if (this != &other) {
        m_hKey = std::exchange(other.m_hKey, {});
        m_access = std::exchange(other.m_access, 0);
        m_transaction = other.m_transaction;
    }
    return *this;
}

// Picks the connection a call reads from. An active transaction, the key's own or else the
// thread's save, comes first, so that a read sees the changes already made inside it; without one
// the thread's ordinary connection serves.
RegStore* CRegKey::Store(long& result) const
{
    // Reads before the save's first write need no lock: its transaction,
    // and with it the store's write lock, begins with that write.
    CRegTransaction& transaction = m_transaction != nullptr ? *m_transaction : detail::ThreadSave().transaction;
    if (transaction.IsActive()) {
        result = ERROR_SUCCESS;
        return detail::RegAccess::Store(transaction);
    }
    // A key tied to a transaction that has ended fails here and does not fall back to the thread's
    // connection, where its calls would act outside the transaction. An inactive thread save is no
    // fault.
    if (m_transaction != nullptr) {
        result = ERROR_TRANSACTION_NOT_ACTIVE;
        return nullptr;
    }
    return detail::ThreadStore(result);
}

// The gate of the key's calls. The order decides the answer when several things are wrong: no key
// comes before missing access, and that before bad arguments. Methods that change the store pass a
// null store, because MakeChange hands the store to their body.
long CRegKey::BeginCall(uint32_t access, bool argumentsValid, RegStore** store) const
{
    if (!m_hKey) {
        return ERROR_INVALID_HANDLE;
    }
    // One common bit is enough: this asks whether any of the wanted rights was granted, not all of
    // them.
    if ((m_access & access) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (!argumentsValid) {
        return ERROR_INVALID_PARAMETER;
    }
    if (store == nullptr) {
        return ERROR_SUCCESS;
    }
    long result = ERROR_CANTOPEN;
    *store = Store(result);
    return *store != nullptr ? ERROR_SUCCESS : result;
}

// The object holds only an id, so nothing in the store has to be released. m_transaction stays,
// and a key opened next still works within it.
void CRegKey::Close()
{
    m_hKey = {};
    m_access = 0;
}

RegResult CRegKey::Open(HKEY parent, std::string_view keyPath, uint32_t access)
{
    return ResultOf(OpenKey(parent, keyPath, access, false, nullptr));
}

RegResult CRegKey::Create(HKEY parent, std::string_view keyPath, uint32_t access, bool* created)
{
    return ResultOf(OpenKey(parent, keyPath, access, true, created));
}

// Shared by Open and Create. The old key is closed first, so a failed call leaves the object
// without a key; parent is a copy, so a key can still be replaced by its own subkey. createdKey is
// written only on success.
long CRegKey::OpenKey(HKEY parent, std::string_view keyPath, uint32_t access, bool create, bool* createdKey)
{
    Close();
    if (!parent) {
        return ERROR_INVALID_HANDLE;
    }
    std::vector<std::string_view> parts;
    if (long result = SplitPath(keyPath, parts); result != ERROR_SUCCESS) {
        return result;
    }
    long result = ERROR_CANTOPEN;
    RegStore* store = Store(result);
    if (store == nullptr) {
        return result;
    }
    sRegPath path; // root 0 when the parent's path is not known here
    const bool known = detail::PathOfKey(parent.id, path);
    path.names.insert(path.names.end(), parts.begin(), parts.end());
    // Taken before the change below, which could itself alter the answer. Absent and Present
    // override the store; Unknown leaves the decision to it.
    const Kept before = known && Overlaid(parent.id) ? detail::KeptKey(path) : Kept::Unknown;
    // A parent made by a kept save is found by its path once written.
    const std::vector<std::string_view> allParts = Parts(path);
    // With a row for the parent, the search starts there and walks only the new parts: id 7 and
    // "A\B" start at 7 with A, B. A parent with a negative id has no row to start from, so the
    // search starts at its root and walks the parent's names first, then A, B. allParts refers to
    // the strings in path, which must stay unchanged while from is in use.
    const int64_t start = parent.id > 0 ? parent.id : path.root;
    const std::vector<std::string_view>& from = parent.id > 0 ? parts : allParts;
    // Without a row and without a path there is nothing left to find this parent by.
    if (parent.id < 0 && !known) {
        return ERROR_KEY_DELETED;
    }
    int64_t id = 0;
    const auto resolve = [&](RegStore& s) {
        return detail::Read(s, [&] { return detail::Resolve(s, start, from, id); });
    };
    bool created = false;
    if (!create) {
        // A kept delete hides the key although its row may still be in the store.
        if (before == Kept::Absent) {
            return ERROR_FILE_NOT_FOUND;
        }
        result = resolve(*store);
        // The key exists for this process through a kept save, so whatever fault the store gave, a
        // busy one included, gives way to the id used for kept keys.
        if (result != ERROR_SUCCESS && before == Kept::Present) {
            id = detail::KeptKeyId(path);
            result = ERROR_SUCCESS;
        }
        // This search began at the root and not at the parent's row, so the answer says no more
        // than that the path is not in the store.
        if (result == ERROR_KEY_DELETED && parent.id < 0) {
            result = ERROR_FILE_NOT_FOUND;
        }
    } else {
        // path is copied into the change, not moved, because start, from and the kept lookups
        // below still use it.
        sRegOp op{.kind = sRegOp::Kind::CreateKey, .key = path, .stamp = detail::NewStamp()};
        bool kept = false;
        result = detail::MakeChange(
            m_transaction, std::move(op), [&](RegStore& s) { return detail::EnsureKey(s, start, from, id, created); },
            {}, &kept);
        if (result == ERROR_SUCCESS && kept) {
            // No row until the save is written, unless the key had one.
            const bool hadRow = before != Kept::Absent && resolve(*store) == ERROR_SUCCESS;
            // Three cases: deleted by a kept save and created again, created is true even if the
            // old row is still there; made by an earlier kept save, false; unknown to both the
            // saves and the store, true.
            created = !hadRow && before != Kept::Present;
            if (!hadRow) {
                id = detail::KeptKeyId(path);
            }
        }
    }
    if (result == ERROR_SUCCESS) {
        m_hKey = HKEY{id};
        m_access = access;
        // Lets later calls turn the id back into a path, which a change needs in order to be kept.
        // A kept key's id is not a row and is not remembered here.
        if (known && id > 0) {
            detail::RememberKey(id, path);
        }
        if (createdKey != nullptr) {
            *createdKey = created;
        }
    }
    return result;
}

// The raw read under ReadValue, ReadString, ReadDword and ReadBinary. A null data asks for the
// size alone, which is how ReadGrowing learns how much room to make.
long CRegKey::QueryRaw(std::string_view name, uint32_t* type, void* data, uint32_t* bytes)
{
    RegStore* store = nullptr;
    // A buffer without bytes is refused, since its room would be unknown.
    const bool valid = (data == nullptr || bytes != nullptr) && ValidValueName(name);
    if (const long state = BeginCall(KEY_QUERY_VALUE, valid, &store); state != ERROR_SUCCESS) {
        return state;
    }
    // What this process saved is read back before the store has it.
    if (sRegPath path; Overlaid(m_hKey.id) && detail::PathOfKey(m_hKey.id, path)) {
        uint32_t keptType = REG_NONE;
        std::vector<uint8_t> keptData;
        // Absent answers at once, without asking the store, which may still hold the value that a
        // kept change deleted.
        if (const Kept kept = detail::KeptValue(path, name, keptType, keptData); kept != Kept::Unknown) {
            return kept == Kept::Absent ? ERROR_FILE_NOT_FOUND
                                        : detail::CopyValue(keptType, keptData.data(),
                                                            static_cast<uint32_t>(keptData.size()), type, data, bytes);
        }
    }
    int64_t row = 0;
    if (const long state = RowOf(*store, m_hKey.id, row); state != ERROR_SUCCESS) {
        // A key that exists only in a kept save has no row, and the kept saves did not know the
        // value either, so the value is missing and not the key.
        return m_hKey.id < 0 ? ERROR_FILE_NOT_FOUND : state;
    }
    return ReadOneRow(
        *store, row, "SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2",
        name, ERROR_FILE_NOT_FOUND,
        [&](detail::Stmt& st) {
            return detail::CopyValue(static_cast<uint32_t>(st.Int(0)), st.Blob(1), st.Bytes(1), type, data, bytes);
        });
}

RegResult CRegKey::SetValue(std::string_view name, uint32_t type, const void* data, uint32_t bytes)
{
    // Null data is allowed for an empty value only.
    const bool valid = (data != nullptr || bytes == 0) && bytes <= kRegMaxValueBytes && ValidValueName(name);
    if (const long state = BeginCall(KEY_SET_VALUE, valid, nullptr); state != ERROR_SUCCESS) {
        return ResultOf(state);
    }
    // The change carries its own copy of the data, so it can be kept after the caller's buffer is
    // gone; the body below writes straight from the caller's buffer.
    sRegOp op = NewOp(sRegOp::Kind::SetValue, m_hKey.id);
    op.name = name;
    op.type = type;
    if (bytes > 0) {
        const auto* begin = static_cast<const uint8_t*>(data);
        op.data.assign(begin, begin + bytes);
    }
    // Copied out before op is moved away, so that the row and a kept change carry the same stamp.
    const int64_t stamp = op.stamp;
    return ResultOf(detail::MakeChange(m_transaction, std::move(op), [&](RegStore& store) -> long {
        // Looked up inside the body because the id may be that of a kept key, whose row, if there
        // is one, has to be found first.
        int64_t row = 0;
        if (const long state = RowOf(store, m_hKey.id, row); state != ERROR_SUCCESS) {
            return state;
        }
        return detail::SetRow(store, row, name, type, data, bytes, stamp);
    }));
}

// Any type is accepted. The type is filled in by the same query as the bytes, so a value replaced
// between the size query and the read does not return its old type with its new data.
RegRead<sRegData> CRegKey::ReadValue(std::string_view name)
{
    sRegData value;
    const long result = detail::ReadGrowing(
        [&](void* data, uint32_t* bytes) { return QueryRaw(name, &value.type, data, bytes); }, value.bytes);
    return Answer(result, std::move(value));
}

RegRead<std::string> CRegKey::ReadString(std::string_view name, uint32_t maxChars)
{
    std::string text;
    const long result = detail::ReadGrowing(
        [&](void* data, uint32_t* size) {
            uint32_t type = REG_NONE;
            const long answer = QueryRaw(name, &type, data, size);
            // The type is judged only on success. ERROR_MORE_DATA has to pass through unchanged,
            // because it is what makes ReadGrowing enlarge the buffer and read again.
            return answer == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ ? ERROR_INVALID_DATA : answer;
        },
        text);
    if (result != ERROR_SUCCESS) {
        return FaultOf(result);
    }
    // A value of zero bytes reads as an empty text. Any other must end in a NUL, and just that one
    // is removed; earlier NULs stay in the text.
    if (!text.empty()) {
        if (text.back() != '\0') {
            return RegFault::BadData;
        }
        text.pop_back(); // its NUL
    }
    // maxChars counts the NUL, as a buffer size would: "abc" passes with 4 and gives MoreData with
    // 3, never a shortened text. 0 means no limit.
    if (maxChars != 0 && text.size() >= maxChars) {
        return RegFault::MoreData;
    }
    return text;
}

RegResult CRegKey::SetStringValue(std::string_view name, std::string_view value, uint32_t type)
{
    // A size equal to the limit is refused too, because the NUL added below would take it one byte
    // over. This test runs before the key is looked at, so a bad argument is reported even on a
    // closed key.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || value.size() >= kRegMaxValueBytes) {
        return RegFault::BadArgument;
    }
    std::string stored(value);
    stored.push_back('\0');
    return SetValue(name, type, stored.data(), static_cast<uint32_t>(stored.size()));
}

RegRead<uint32_t> CRegKey::ReadDword(std::string_view name)
{
    uint32_t type = REG_NONE;
    uint32_t data = 0;
    uint32_t size = sizeof(data);
    const long result = QueryRaw(name, &type, &data, &size);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
        return FaultOf(result);
    }
    // ERROR_MORE_DATA means that the value is longer than 4 bytes, which is wrong data for this
    // call and not a reason to read again; a shorter value fails the size test.
    if (result == ERROR_MORE_DATA || type != REG_DWORD || size != sizeof(data)) {
        return RegFault::BadData;
    }
    return data;
}

RegResult CRegKey::SetDWORDValue(std::string_view name, uint32_t value)
{
    // The four bytes are stored in the machine's own order, and ReadDword takes them back the same
    // way.
    return SetValue(name, REG_DWORD, &value, sizeof(value));
}

RegRead<std::vector<uint8_t>> CRegKey::ReadBinary(std::string_view name)
{
    std::vector<uint8_t> value;
    const long result = detail::ReadGrowing(
        [&](void* data, uint32_t* bytes) {
            uint32_t type = REG_NONE;
            const long answer = QueryRaw(name, &type, data, bytes);
            const bool read = answer == ERROR_SUCCESS || answer == ERROR_MORE_DATA;
            // Unlike in ReadString, the type is judged on ERROR_MORE_DATA as well, so a value
            // replaced by a larger one of another type ends the read without another try.
            return read && type != REG_BINARY ? ERROR_INVALID_DATA : answer;
        },
        value);
    return Answer(result, std::move(value));
}

RegResult CRegKey::SetBinaryValue(std::string_view name, const void* value, uint32_t bytes)
{
    return SetValue(name, REG_BINARY, value, bytes);
}

// An index holds only while the subkeys stay the same: after the one at 0 is deleted, the former 1
// is at 0, and a loop that counts upwards skips it. Gather the names first, or delete from the
// highest index down.
RegRead<std::string> CRegKey::SubkeyName(uint32_t index)
{
    RegStore* store = nullptr;
    if (const long state = BeginCall(KEY_ENUMERATE_SUB_KEYS, true, &store); state != ERROR_SUCCESS) {
        return FaultOf(state);
    }
    if (sRegPath path; Overlaid(m_hKey.id) && detail::PathOfKey(m_hKey.id, path)) {
        // With kept saves in play, one row at an offset cannot be trusted to be the right one, so
        // the whole list is built for each call and then indexed.
        std::vector<std::string> names;
        if (const long result = ListSubkeys(*store, m_hKey.id, path, names); result != ERROR_SUCCESS) {
            return FaultOf(result);
        }
        if (index >= names.size()) {
            return RegFault::NoMoreItems;
        }
        return names[index];
    }
    std::string name;
    // The id settles the order of equal names, so that each offset means one row. SQLite steps
    // over the skipped rows, so listing a key with many subkeys by index grows with the square of
    // their number.
    const long result = ReadOneRow(
        *store, m_hKey.id, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name, id LIMIT 1 OFFSET ?2",
        static_cast<int64_t>(index), ERROR_NO_MORE_ITEMS,
        [&](detail::Stmt& st) {
            name = st.Text(0);
            return ERROR_SUCCESS;
        });
    return Answer(result, std::move(name));
}

// Works like SubkeyName, with the same care needed when values are deleted during a listing. type
// may be null and is written only when a name is found.
RegRead<std::string> CRegKey::ValueName(uint32_t index, uint32_t* type)
{
    RegStore* store = nullptr;
    if (const long state = BeginCall(KEY_QUERY_VALUE, true, &store); state != ERROR_SUCCESS) {
        return FaultOf(state);
    }
    if (sRegPath path; Overlaid(m_hKey.id) && detail::PathOfKey(m_hKey.id, path)) {
        std::vector<std::pair<std::string, uint32_t>> values;
        if (const long result = ListValues(*store, m_hKey.id, path, values); result != ERROR_SUCCESS) {
            return FaultOf(result);
        }
        if (index >= values.size()) {
            return RegFault::NoMoreItems;
        }
        if (type != nullptr) {
            *type = values[index].second;
        }
        return values[index].first;
    }
    std::string name;
    // Ordered by rowid and not by name, so values do not come out alphabetically.
    const long result = ReadOneRow(
        *store, m_hKey.id, "SELECT name, type FROM reg_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2",
        static_cast<int64_t>(index), ERROR_NO_MORE_ITEMS,
        [&](detail::Stmt& st) {
            name = st.Text(0);
            if (type != nullptr) {
                *type = static_cast<uint32_t>(st.Int(1));
            }
            return ERROR_SUCCESS;
        });
    return Answer(result, std::move(name));
}

RegResult CRegKey::DeleteValue(std::string_view name)
{
    if (const long state = BeginCall(KEY_SET_VALUE, ValidValueName(name), nullptr); state != ERROR_SUCCESS) {
        return ResultOf(state);
    }
    sRegOp op = NewOp(sRegOp::Kind::DeleteValue, m_hKey.id);
    op.name = name;
    const int64_t stamp = op.stamp;
    // Copied before op is moved; both check and body need it.
    const sRegPath key = op.key;
    // Kept, the delete must still find the value, as the store would.
    const auto check = [&]() -> long {
        long result = ERROR_CANTOPEN;
        RegStore* store = Store(result);
        if (store == nullptr) {
            return result;
        }
        std::vector<std::pair<std::string, uint32_t>> values;
        // The list joins the store's values with the kept ones, so a value that exists only in a
        // kept save can be deleted too.
        result = ListValues(*store, m_hKey.id, key, values);
        // The sizes are compared first because strncasecmp looks at no more than the given length:
        // "Width" matches "WIDTH", but not "WidthMax".
        const bool found = std::any_of(values.begin(), values.end(), [&](const auto& value) {
            return value.first.size() == name.size() && ::strncasecmp(value.first.data(), name.data(), name.size()) == 0;
        });
        // A failed listing is reported as its own fault; an empty list would otherwise pass for a
        // missing value.
        return result != ERROR_SUCCESS ? result : (found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    };
    const auto body = [&](RegStore& store) -> long {
        int64_t row = 0;
        if (const long state = RowOf(store, m_hKey.id, row); state != ERROR_SUCCESS) {
            return state;
        }
        // DeleteValueRow, like KeyExists and DeleteTree below, is named without detail:: and is
        // found through the namespace of its RegStore argument.
        return DeleteValueRow(store, row, key, name, stamp);
    };
    return ResultOf(detail::MakeChange(m_transaction, std::move(op), body, check));
}

RegResult CRegKey::DeleteSubKey(std::string_view subKeyPath)
{
    return ResultOf(DeleteKey(subKeyPath, false));
}

RegResult CRegKey::RecurseDeleteKey(std::string_view subKeyPath)
{
    return ResultOf(DeleteKey(subKeyPath, true));
}

// The right is asked of this key, not of the subkey to be deleted. The same rules are written
// twice, in check against the store and the kept saves together and in the body against the rows,
// and must be kept in step.
long CRegKey::DeleteKey(std::string_view subKeyPath, bool recurse)
{
    if (const long state = BeginCall(KEY_SET_VALUE, true, nullptr); state != ERROR_SUCCESS) {
        return state;
    }
    std::vector<std::string_view> parts;
    if (long result = SplitPath(subKeyPath, parts); result != ERROR_SUCCESS) {
        return result;
    }
    // Deleting the key itself (or a root) through an empty path is refused.
    if (parts.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    sRegOp op = NewOp(sRegOp::Kind::DeleteKey, m_hKey.id);
    // With an unknown parent path the names stay out: parts alone would look like a path from a
    // root and name another key.
    if (op.key.root != 0) {
        op.key.names.insert(op.key.names.end(), parts.begin(), parts.end());
    }
    const sRegPath target = op.key;
    const int64_t stamp = op.stamp;
    // Kept, the delete must still find the key (and no subkeys unless it
    // recurses), as the store would.
    const auto check = [&]() -> long {
        long result = ERROR_CANTOPEN;
        RegStore* store = Store(result);
        if (store == nullptr) {
            return result;
        }
        // A recursive delete needs only the key's existence; the subkeys matter in the other case
        // alone.
        if (result = KeyExists(*store, target); result != ERROR_SUCCESS || recurse) {
            return result;
        }
        int64_t row = 0;
        const std::vector<std::string_view> all = Parts(target);
        // The key was just found to exist, so when the store cannot resolve it, its kept id is
        // used to list its subkeys.
        if (detail::Read(*store, [&] { return detail::Resolve(*store, target.root, all, row); }) != ERROR_SUCCESS) {
            row = detail::KeptKeyId(target);
        }
        std::vector<std::string> children;
        result = ListSubkeys(*store, row, target, children);
        return result != ERROR_SUCCESS ? result : (children.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    };
    return detail::MakeChange(
        m_transaction, std::move(op),
        [&](RegStore& store) -> long {
            int64_t parent = 0;
            // The walk starts at this key's row and takes only the given parts, so it works even
            // when the key's own path is not known.
            if (const long state = RowOf(store, m_hKey.id, parent); state != ERROR_SUCCESS) {
                return state;
            }
            int64_t id = 0;
            if (long r = detail::Resolve(store, parent, parts, id); r != ERROR_SUCCESS) {
                return r;
            }
            if (!recurse) {
                bool children = false;
                // One row is enough to refuse. The statement is a temporary and is reset at the
                // end of this declaration, before DeleteTree changes the table. A failure counts
                // as a failed write, because the query is part of one.
                if (const long r = detail::Stmt(store, "SELECT 1 FROM reg_keys WHERE parent = ?1 LIMIT 1", id)
                                       .Next(children, ERROR_CANTWRITE);
                    r != ERROR_SUCCESS || children) {
                    return children ? ERROR_ACCESS_DENIED : r;
                }
            }
            // Without recurse the tree is the single key, as the query above found no children.
            return DeleteTree(store, id, target, stamp);
        },
        check);
}

} // namespace tw
