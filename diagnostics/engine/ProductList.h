// The products the end-to-end test can start twconnect for, kept in the
// registry under HKEY_CURRENT_USER "Software\Korvex\Tidewell\Diagnostics":
// "ProductCount", "LastIndex" and, for n from 1, "ProductName<n>",
// "ProductID<n>" and "ProductVersion<n>". Position 0 of every list is the
// built-in product (Diagnostics itself, never stored).
//
// CProductStore reads and writes those values. CEditProductsModel is the
// "Edit Product List" dialog without its window: the list, the selection,
// the product being edited and what each button does. Names are found
// whole, ignoring case; a text longer than kMaxText characters is never
// stored (the dialog's boxes do not take more).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::diagnostics {

inline constexpr std::string_view kProductKeyPath = "Software\\Korvex\\Tidewell\\Diagnostics";

struct sProduct {
    std::string name;
    std::string id;
    std::string version;
};

class CProductStore {
public:
    static constexpr size_t kMaxText = 259;

    uint32_t Count() const;
    uint32_t LastIndex() const;
    void SetLastIndex(uint32_t index);
    // The stored names of positions 1 to Count (an empty text where none).
    std::vector<std::string> Names() const;
    // Product n (from 1); missing values read empty.
    sProduct Read(uint32_t n) const;
    // Writes product n and the count; false when a text is too long or the
    // registry refuses.
    bool Write(uint32_t n, const sProduct& product, uint32_t count);
    // Removes product n: the later ones move down one position, the last
    // position's values go, the count drops by one.
    bool Remove(uint32_t n);
};

class CEditProductsModel {
public:
    enum class AddResult { Editing, Exists };
    enum class SaveResult { Saved, MissingFields, NotSaved };

    static constexpr std::string_view kBuiltInName = "TIDEWELL Diagnostics";
    static constexpr std::string_view kNoProductCaption = "Product Description";

    // ownVersion: the built-in product's version.
    explicit CEditProductsModel(std::string ownVersion);

    // Loads the list and selects "LastIndex" (as the dialog opens).
    void Load();

    const std::vector<std::string>& Entries() const { return m_entries; }
    int Selection() const { return m_selection; }
    void Select(int position); // and shows it
    bool CanEditSelection() const { return m_selection > 0; }
    bool GroupEnabled() const { return m_groupEnabled; }
    bool ListEnabled() const { return m_listEnabled; }
    const std::string& Caption() const { return m_caption; }

    // The product being edited: its id and version as typed.
    std::string m_id;
    std::string m_version;

    AddResult Add(const std::string& name);
    void Edit();
    // Saves the product being edited with the selection; NotSaved, with the
    // list, the selection and the fields as they were, when the store did
    // not take it.
    SaveResult Save();
    void Discard();
    // Deletes the selected product; the list stays as it was when the store
    // did not take the removal.
    void Delete();
    // Stores the selection as "LastIndex" (OK).
    void Accept();

    // The position of name in the list (whole name, ignoring case); -1.
    int Find(std::string_view name) const;

private:
    void ShowSelection();

    std::string m_ownVersion;
    CProductStore m_store;
    std::vector<std::string> m_entries;
    int m_selection = 0;
    bool m_groupEnabled = false;
    bool m_listEnabled = true;
    std::string m_caption = std::string(kNoProductCaption);
};

} // namespace tw::diagnostics
