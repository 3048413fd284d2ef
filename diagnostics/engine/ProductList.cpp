/*
 * Keeps a numbered product list in the registry and drives the editing of it. The store opens the
 * key anew for each operation and groups related writes in WriteSettings. The model holds the
 * built-in product at position 0 and stored product n at position n, so one number serves as list
 * index, value suffix and "LastIndex". Load must come first; Add or Edit then opens the fields,
 * and Save writes them and moves the selection.
 */
#include "diagnostics/engine/ProductList.h"

#include "diagnostics/engine/DiagnosticsConstants.h"
#include "platform/Registry.h"

#include <algorithm>
#include <strings.h>

namespace tw::diagnostics {

namespace {

std::string ValueName(std::string_view kind, uint32_t n) { return std::string(kind) + std::to_string(n); }

// The result of Create is left to the callers, which test IsOpen before they use the key.
CRegKey OpenProductKey()
{
    CRegKey key;
    key.Create(HKEY_CURRENT_USER, kProductKeyPath);
    return key;
}

// A key that does not open and a value that is missing both read as 0, so a first run has no
// products and the built-in one selected.
uint32_t ReadDword(std::string_view name)
{
    CRegKey key = OpenProductKey();
    if (!key.IsOpen()) {
        return 0;
    }
    return key.ReadDword(name).value_or(0);
}

std::string ReadText(CRegKey& key, std::string_view name)
{
    RegRead<std::string> value = key.ReadString(name);
    // An overlong value is treated as missing, not cut to kMaxText.
    if (!value || value->size() > CProductStore::kMaxText) {
        return {};
    }
    return std::move(*value);
}

} // namespace

uint32_t CProductStore::Count() const { return ReadDword("ProductCount"); }

uint32_t CProductStore::LastIndex() const { return ReadDword("LastIndex"); }

void CProductStore::SetLastIndex(uint32_t index)
{
    CRegKey key = OpenProductKey();
    if (key.IsOpen()) {
        key.SetDWORDValue("LastIndex", index);
    }
}

std::vector<std::string> CProductStore::Names() const
{
    std::vector<std::string> names;
    CRegKey key = OpenProductKey();
    if (!key.IsOpen()) {
        return names;
    }
    uint32_t count = key.ReadDword("ProductCount").value_or(0);
    // A count beyond any list a person keeps is a damaged value.
    count = std::min<uint32_t>(count, 1000);
    for (uint32_t n = 1; n <= count; ++n) {
        // A missing name is still added as an empty text; skipping it would shift the later names
        // away from their numbers.
        names.push_back(ReadText(key, ValueName("ProductName", n)));
    }
    return names;
}

sProduct CProductStore::Read(uint32_t n) const
{
    sProduct product;
    CRegKey key = OpenProductKey();
    if (key.IsOpen()) {
        product.name = ReadText(key, ValueName("ProductName", n));
        product.id = ReadText(key, ValueName("ProductID", n));
        product.version = ReadText(key, ValueName("ProductVersion", n));
    }
    return product;
}

bool CProductStore::Write(uint32_t n, const sProduct& product, uint32_t count)
{
    // Checked before the first write, so a refused product touches no value.
    if (n == 0 || product.name.size() > kMaxText || product.id.size() > kMaxText || product.version.size() > kMaxText) {
        return false;
    }
    // A product's values and the count together, or none of them.
    return WriteSettings([&] {
        CRegKey key = OpenProductKey();
        return key.IsOpen() && key.SetStringValue(ValueName("ProductName", n), product.name).Ok() &&
               key.SetStringValue(ValueName("ProductID", n), product.id).Ok() &&
               key.SetStringValue(ValueName("ProductVersion", n), product.version).Ok() &&
               key.SetDWORDValue("ProductCount", count).Ok();
    }).Ok();
}

bool CProductStore::Remove(uint32_t n)
{
    // The list moves up by one as a whole: a crash never leaves a product
    // twice or a count that disagrees with the values.
    bool removed = false;
    const RegResult saved = WriteSettings([&] {
        CRegKey key = OpenProductKey();
        const RegRead<uint32_t> stored = key.IsOpen() ? key.ReadDword("ProductCount") : RegFault::BadKey;
        // Nothing to remove: the block reports success with nothing written, and removed, still
        // false, makes the call return false.
        if (!stored || n == 0 || n > *stored) {
            return true;
        }
        const uint32_t count = *stored;
        // Going upward, each value is copied down before its own place is overwritten. With 4
        // products and n = 2, 3 goes to 2 and 4 to 3; then the values of 4 are deleted and the
        // count becomes 3.
        for (uint32_t m = n + 1; m <= count; ++m) {
            for (std::string_view kind : {"ProductName", "ProductID", "ProductVersion"}) {
                if (const RegRead<std::string> value = key.ReadString(ValueName(kind, m))) {
                    key.SetStringValue(ValueName(kind, m - 1), *value);
                }
            }
        }
        for (std::string_view kind : {"ProductName", "ProductID", "ProductVersion"}) {
            key.DeleteValue(ValueName(kind, count));
        }
        removed = key.SetDWORDValue("ProductCount", count - 1).Ok();
        return true;
    });
    return removed && saved.Ok();
}

CEditProductsModel::CEditProductsModel(std::string ownVersion) : m_ownVersion(std::move(ownVersion)) {}

void CEditProductsModel::Load()
{
    m_entries.assign(1, std::string(kBuiltInName));
    for (const std::string& name : m_store.Names()) {
        m_entries.push_back(name);
    }
    const uint32_t last = m_store.LastIndex();
    // A remembered index past the end, such as 5 with three products (four entries), falls back to
    // the built-in product.
    m_selection = last < m_entries.size() ? static_cast<int>(last) : 0;
    ShowSelection();
}

void CEditProductsModel::Select(int position)
{
    if (position >= 0 && position < static_cast<int>(m_entries.size())) {
        m_selection = position;
        ShowSelection();
    }
}

// Refills caption, id and version from the selection, so text typed but not saved is lost.
void CEditProductsModel::ShowSelection()
{
    if (m_selection <= 0) {
        m_caption = m_entries.empty() ? std::string(kBuiltInName) : m_entries[0];
        m_id = std::string(kDefaultProductId);
        m_version = m_ownVersion;
        return;
    }
    const sProduct product = m_store.Read(static_cast<uint32_t>(m_selection));
    m_caption = product.name.empty() ? m_entries[static_cast<size_t>(m_selection)] : product.name;
    m_id = product.id;
    m_version = product.version;
}

int CEditProductsModel::Find(std::string_view name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Equal lengths are required first, since strncasecmp alone would accept an entry that
        // merely begins with name.
        if (m_entries[i].size() == name.size() && strncasecmp(m_entries[i].data(), name.data(), name.size()) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Find sees the full name before the cut at kMaxText. A new name only fills the fields: the list
// and m_selection stay as they are until Save, and the cleared id makes Save answer MissingFields
// until one is typed.
CEditProductsModel::AddResult CEditProductsModel::Add(const std::string& name)
{
    const int found = Find(name);
    if (found >= 0) {
        Select(found);
        return AddResult::Exists;
    }
    m_groupEnabled = true;
    m_caption = name.substr(0, CProductStore::kMaxText);
    m_id.clear();
    m_version = "1.0";
    // Editing a new product: the list waits until the dialog closes.
    m_listEnabled = false;
    return AddResult::Editing;
}

void CEditProductsModel::Edit()
{
    if (!CanEditSelection()) {
        return;
    }
    ShowSelection();
    m_groupEnabled = true;
}

CEditProductsModel::SaveResult CEditProductsModel::Save()
{
    if (m_id.empty() || m_version.empty()) {
        return SaveResult::MissingFields;
    }
    // The product and the selection remembered with it; a product the
    // store did not take leaves the list and the fields as they were.
    const std::vector<std::string> entries = m_entries;
    const int selection = m_selection;
    const RegResult saved = WriteSettings([&] {
        // The product being edited: a selected one keeps its position even
        // when its name is written differently; a new one is appended.
        int position = m_listEnabled ? m_selection : Find(m_caption);
        // After Add the list is disabled and the product is looked up by caption: the first Save
        // finds nothing and appends, a second one finds the entry and overwrites it. With two
        // stored products the new one gets position 3 and the count 3, the built-in entry being
        // left out.
        if (position <= 0) {
            m_entries.push_back(m_caption);
            position = static_cast<int>(m_entries.size()) - 1;
        }
        if (!m_store.Write(static_cast<uint32_t>(position), {m_caption, m_id, m_version},
                           static_cast<uint32_t>(m_entries.size() - 1))) {
            return false;
        }
        m_store.SetLastIndex(static_cast<uint32_t>(position));
        m_selection = position;
        return true;
    });
    if (!saved) {
        m_entries = entries;
        m_selection = selection;
        return SaveResult::NotSaved;
    }
    m_groupEnabled = false;
    return SaveResult::Saved;
}

void CEditProductsModel::Discard()
{
    m_groupEnabled = false;
    m_caption = std::string(kNoProductCaption);
    m_id.clear();
    m_version.clear();
    ShowSelection();
}

void CEditProductsModel::Delete()
{
    if (!CanEditSelection()) {
        return;
    }
    // The list stays as it is shown when the store did not take the removal.
    const RegResult removed = WriteSettings([&] {
        if (!m_store.Remove(static_cast<uint32_t>(m_selection))) {
            return false;
        }
        m_entries.erase(m_entries.begin() + m_selection);
        // The selection keeps its position and so lands on the next product. Deleting the last of
        // three moves it from 3 to 2; deleting the only one moves it from 1 to 0, the built-in
        // product.
        m_selection = std::min(m_selection, static_cast<int>(m_entries.size()) - 1);
        m_store.SetLastIndex(static_cast<uint32_t>(m_selection));
        return true;
    });
    if (removed) {
        ShowSelection();
    }
}

void CEditProductsModel::Accept()
{
    const int last = static_cast<int>(m_entries.size()) - 1;
    // An empty list gives last = -1; the inner max keeps the upper bound at 0, as std::clamp
    // requires it not to lie below the lower one.
    m_store.SetLastIndex(static_cast<uint32_t>(std::clamp(m_selection, 0, std::max(last, 0))));
}

} // namespace tw::diagnostics
