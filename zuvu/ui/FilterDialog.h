// CFilterDialog: the "Filter/Alert Manager..." editor. The user picks a
// stored filter or names a new one, chooses its sources, words, symbols and
// saved watchlists, and its actions (message window, sound or speech).
// Apply saves the one filter at once and makes the document reload all
// filters; "Apply" being enabled is the only record of unsaved changes.
// A new filter's name is trimmed and may hold neither "," nor "\" (the
// registry layout of filters cannot keep them).
//
// The document must outlive the dialog. UI thread only.
#pragma once

#include "platform/ui/Dialog.h"
#include "zuvu/ui/ZuvuDialogs.h"

#include <string>

namespace tw::zuvu {

class CZuvuDoc;

class CFilterDialog : public CDialog {
public:
    static constexpr int kExisting = 1001;
    static constexpr int kNew = 1002;
    static constexpr int kFilterList = 1003;
    static constexpr int kName = 1004;
    static constexpr int kSources = 1005;
    static constexpr int kWord = 1006;
    static constexpr int kWords = 1007;
    static constexpr int kRemoveWord = 1008;
    static constexpr int kAddWord = 1009;
    static constexpr int kSymbol = 1010;
    static constexpr int kLookup = 1011;
    static constexpr int kAddSymbol = 1012;
    static constexpr int kSymbols = 1013;
    static constexpr int kRemoveSymbol = 1014;
    static constexpr int kWatchlists = 1015;
    static constexpr int kDelete = 1016;
    static constexpr int kSaveAndExit = 1017;
    static constexpr int kApply = 1018;
    static constexpr int kRestore = 1019;
    static constexpr int kExit = 1020;
    static constexpr int kShowMessage = 1058;
    static constexpr int kDefaultMessage = 1059;
    static constexpr int kCustomMessage = 1060;
    static constexpr int kMessageText = 1062;
    static constexpr int kPlaySound = 1063;
    static constexpr int kDefaultSound = 1064;
    static constexpr int kWaveFileRadio = 1065;
    static constexpr int kChangeWave = 1066;
    static constexpr int kSpeech = 1067;
    static constexpr int kSpeechText = 1069;
    static constexpr int kWavePath = 1070;

    CFilterDialog(CZuvuDoc& document, SymbolLookup lookup = {}, QWidget* parent = nullptr);

    bool IsExistingMode() const { return IsChecked(kExisting); }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnCancel() override;

private:
    void ExistingMode();
    void NewMode();
    void LoadSelection();
    void Changed(bool nameChanged = false);
    void UpdateMessageControls();
    void UpdateSoundControls();
    void ChooseSound(int id);
    bool PickWaveFile();
    void Apply();
    void Exit();
    void Delete();
    std::string SelectedFilter() const;
    bool Fail(const std::string& text, int focus);

    CZuvuDoc& m_document;
    SymbolLookup m_lookup;
    int m_lastSoundChoice = kDefaultSound;
    bool m_loading = false;
};

} // namespace tw::zuvu
