// CZuvuSources: the news configuration's source tree as the program keeps
// it - its categories (with their major and minor types), every source
// code in configuration order and each code's display name.
//
// It promises:
// - Parse takes a configuration reply whole or not at all: an empty text,
//   XML that does not parse or a root without children leave the tree as
//   it was; otherwise the new tree replaces the old one;
// - a type whose code a request line cannot carry (",", ":", CR or LF) is
//   dropped with a log line, and its minor types with it;
// - names are compared exactly (case counts); an unknown category, major
//   or minor type answers 0, false or an empty name.
//
// Plain data, owned by the document (CZuvuDoc). UI thread only.
#pragma once

#include "zuvu/engine/Category.h"

#include <map>
#include <string>
#include <vector>

namespace tw::zuvu {

class CZuvuSources {
public:
    // False when the text is no configuration (the tree stays). allZuvu
    // is the name of the "All Zuvu" category when the reply has one, else
    // empty.
    bool Parse(const std::string& text, std::string& allZuvu);
    // Drops the categories; the codes and names stay.
    void ClearCategories() { m_categories.clear(); }

    int GetCategoryNames(std::vector<std::string>& names) const;
    int GetMajorItems(const std::string& category, std::vector<tagMajorItem>& items) const;
    int GetMinorItems(const std::string& category, const std::string& major, std::vector<tagMinorItem>& items) const;
    bool GetMajorItem(const std::string& category, const std::string& major, tagMajorItem& item) const;
    bool GetMinorItem(const std::string& category, const std::string& major, const std::string& minor,
                      tagMinorItem& item) const;
    bool HasMinorTypes(const std::string& category, const std::string& major) const;
    const std::vector<std::string>& GetSourceCodes() const { return m_codes; }
    // The display name of a source code; empty when it has none.
    std::string SourceName(const std::string& code) const;
    // A code of the configuration (major or minor type).
    bool IsSource(const std::string& code) const { return m_names.count(code) != 0; }

private:
    std::vector<CCategory> m_categories;
    std::vector<std::string> m_codes;
    std::map<std::string, std::string> m_names;
};

} // namespace tw::zuvu
