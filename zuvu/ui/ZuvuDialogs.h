// The news program's five small modal dialogs: the news search, the
// bookmark folder choice, the settings, the e-mail address and the premium
// symbol entry. Each collects a few values; its caller acts on them after
// OK. Texts that go into request lines or registry records are checked
// first (ZuvuInputRules.h); a refusal keeps the dialog open.
//
// The "Lookup" buttons run the symbol search through a function the caller
// gives (it returns the chosen symbol, empty when cancelled), so the
// dialogs need no frame. UI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <functional>
#include <string>

namespace tw::zuvu {

using SymbolLookup = std::function<std::string()>;

// The caption of the program's message boxes.
inline constexpr const char* kBoxCaption = "DUVazu";

class CZuvuSearchDialog : public CDialog {
public:
    static constexpr int kSymbols = 1080;
    static constexpr int kSymbolRadio = 1081;
    static constexpr int kKeywordRadio = 1082;
    static constexpr int kLimit = 1083;
    static constexpr int kDates = 1084;
    static constexpr int kOk = 1087;
    static constexpr int kClear = 1088;
    static constexpr int kCancel = 1089;
    static constexpr int kLookup = 1090;

    explicit CZuvuSearchDialog(SymbolLookup lookup = {}, QWidget* parent = nullptr);

    int SearchBySymbol = 1;
    std::string Symbols;
    std::string Dates;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;

private:
    SymbolLookup m_lookup;
    std::string m_initialSymbols;
    std::string m_initialDates;
    std::string m_initialLimit;
};

class CSelectFolderDialog : public CDialog {
public:
    static constexpr int kNoFolder = 1074;
    static constexpr int kInFolder = 1075;
    static constexpr int kFolderList = 1076;
    static constexpr int kCreateFolder = 1077;
    static constexpr int kNameLabel = 1078;
    static constexpr int kName = 1079;

    explicit CSelectFolderDialog(QWidget* parent = nullptr);

    std::string Folder;
    std::string NewFolderName;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;

private:
    void NoFolderState();
    void NewFolderState();
};

class CSettingsDialog : public CDialog {
public:
    static constexpr int kLimit = 1083;
    static constexpr int kFireOnLoad = 1104;

    explicit CSettingsDialog(QWidget* parent = nullptr);

    std::string Limit;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;
};

class CEmailDialog : public CDialog {
public:
    static constexpr int kAddress = 1101;
    static constexpr int kClear = 1088;
    // The example address shown after the label.
    static constexpr const char* kExample = "name@example.com";

    explicit CEmailDialog(QWidget* parent = nullptr);

    std::string Address;
    std::string AcceptedAddress;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;

private:
    void SelectAddress();
};

class CEnterSymbolDialog : public CDialog {
public:
    static constexpr int kSymbol = 1072;
    static constexpr int kLookup = 1073;
    static constexpr int kClear = 1071;

    explicit CEnterSymbolDialog(SymbolLookup lookup = {}, QWidget* parent = nullptr);

    std::string Symbol;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;

private:
    SymbolLookup m_lookup;
};

} // namespace tw::zuvu
