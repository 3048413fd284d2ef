// The product list in the registry as the "Edit Product List" dialog keeps
// it, and the version blocks of the suite's programs.
#include "diagnostics/engine/FileVersionInfo.h"
#include "tests/support/RegReadInto.h"
#include "diagnostics/engine/InstallFolder.h"
#include "diagnostics/engine/ProductList.h"
#include "platform/Registry.h"
#include "platform/VersionResource.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tw::diagnostics {
namespace {

// Folder of the built programs: TW_BIN_DIR if it is set, otherwise the current folder.
std::string BinFolder()
{
    const char* bin = std::getenv("TW_BIN_DIR");
    return bin != nullptr ? bin : ".";
}

std::string StoredText(const std::string& name)
{
    CRegKey key;
    std::string value;
    if (!key.Open(HKEY_CURRENT_USER, kProductKeyPath, KEY_READ) ||
        !tw::test::ReadInto(key.ReadString(name), value)) {
        return "<none>";
    }
    return value;
}

uint32_t StoredNumber(const std::string& name)
{
    CRegKey key;
    // Stays in place when nothing could be read, so 9999 means "not stored" in the checks below.
    uint32_t value = 9999;
    key.Open(HKEY_CURRENT_USER, kProductKeyPath, KEY_READ);
    tw::test::ReadInto(key.ReadDword(name), value);
    return value;
}

// Adds and saves a product as a user does in the dialog.
void AddProduct(CEditProductsModel& model, const std::string& name, const std::string& id, const std::string& version)
{
    // Add comes first because it opens the fields and fills in defaults, such as version 1.0;
    // values set earlier would be lost. A failed assertion leaves only this helper, not the test.
    ASSERT_EQ(model.Add(name), CEditProductsModel::AddResult::Editing);
    model.m_id = id;
    model.m_version = version;
    ASSERT_EQ(model.Save(), CEditProductsModel::SaveResult::Saved);
}

TEST(ProductList, SavingANewProductStoresItAtTheEnd)
{
    CEditProductsModel model("6.2.4.2");
    model.Load();
    // With nothing stored the list still holds the built-in product at index 0. It is not counted
    // in the registry, so stored products are numbered from 1 and a stored number equals the list
    // index.
    ASSERT_EQ(model.Entries(), std::vector<std::string>{"TIDEWELL Diagnostics"});
    EXPECT_EQ(model.m_id, "TIDEWELL_DIAGNOSTICS");
    EXPECT_EQ(model.m_version, "6.2.4.2");
    EXPECT_FALSE(model.CanEditSelection());

    ASSERT_EQ(model.Add("Charts Test"), CEditProductsModel::AddResult::Editing);
    EXPECT_TRUE(model.GroupEnabled());
    EXPECT_FALSE(model.ListEnabled());
    EXPECT_EQ(model.m_version, "1.0");
    model.m_id = "TIDEWELL_CHARTS";
    model.m_version = "";
    // The empty version is refused before anything is written, which the missing count below
    // confirms. Editing stays open, so filling in the field and saving again is enough.
    EXPECT_EQ(model.Save(), CEditProductsModel::SaveResult::MissingFields);
    EXPECT_EQ(StoredNumber("ProductCount"), 9999u);
    model.m_version = "1.10.3.0";
    EXPECT_EQ(model.Save(), CEditProductsModel::SaveResult::Saved);
    EXPECT_EQ(StoredText("ProductName1"), "Charts Test");
    EXPECT_EQ(StoredText("ProductID1"), "TIDEWELL_CHARTS");
    EXPECT_EQ(StoredText("ProductVersion1"), "1.10.3.0");
    EXPECT_EQ(StoredNumber("ProductCount"), 1u);
    // LastIndex follows the selection, which moves to the product just saved.
    EXPECT_EQ(StoredNumber("LastIndex"), 1u);
    EXPECT_EQ(model.Selection(), 1);
}

TEST(ProductList, NamesAreFoundWholeIgnoringCase)
{
    CEditProductsModel model("6.2.4.2");
    model.Load();
    AddProduct(model, "Charts Test", "TIDEWELL_CHARTS", "1.0");
    // A name that only begins an existing one is a new product.
    CEditProductsModel again("6.2.4.2");
    // Loads what the first model stored, so the names compared here come from the registry.
    again.Load();
    EXPECT_EQ(again.Add("Chart"), CEditProductsModel::AddResult::Editing);
    // Ends the edit begun by "Chart" without storing it, so that the next Add starts from the list
    // again.
    again.Discard();
    // For a name that exists, Add opens no edit but selects the entry found, also when it is the
    // built-in one at index 0.
    EXPECT_EQ(again.Add("CHARTS TEST"), CEditProductsModel::AddResult::Exists);
    EXPECT_EQ(again.Selection(), 1);
    EXPECT_EQ(again.Add("tidewell diagnostics"), CEditProductsModel::AddResult::Exists);
    EXPECT_EQ(again.Selection(), 0);
}

TEST(ProductList, EditingSavesTheProductBeingEdited)
{
    CEditProductsModel model("6.2.4.2");
    model.Load();
    AddProduct(model, "Charts", "TIDEWELL_CHARTS", "1.0");
    // The first name is the beginning of the second, so finding the entry by a partial name would
    // save the change into slot 1 instead of slot 2.
    AddProduct(model, "Charts Test", "TIDEWELL_CHARTS_TEST", "2.0");
    CEditProductsModel edit("6.2.4.2");
    edit.Load();
    edit.Select(2);
    edit.Edit();
    EXPECT_EQ(edit.m_id, "TIDEWELL_CHARTS_TEST");
    edit.m_version = "2.1";
    ASSERT_EQ(edit.Save(), CEditProductsModel::SaveResult::Saved);
    EXPECT_EQ(StoredText("ProductVersion2"), "2.1");
    EXPECT_EQ(StoredText("ProductVersion1"), "1.0");
}

TEST(ProductList, DeletingMovesTheLaterProductsDown)
{
    CEditProductsModel model("6.2.4.2");
    model.Load();
    for (int n = 1; n <= 4; ++n) {
        AddProduct(model, "P" + std::to_string(n), "ID" + std::to_string(n), std::to_string(n) + ".0");
    }
    CEditProductsModel edit("6.2.4.2");
    edit.Load();
    edit.Select(2);
    // P3 moves from slot 3 to 2 and P4 from 4 to 3, each with its ID and version. Slot 4 is then
    // removed, so no stale copy of P4 remains behind the new count of 3.
    edit.Delete();
    EXPECT_EQ(edit.Entries(), (std::vector<std::string>{"TIDEWELL Diagnostics", "P1", "P3", "P4"}));
    EXPECT_EQ(StoredNumber("ProductCount"), 3u);
    EXPECT_EQ(StoredText("ProductName2"), "P3");
    EXPECT_EQ(StoredText("ProductID3"), "ID4");
    EXPECT_EQ(StoredText("ProductName4"), "<none>");
    EXPECT_EQ(StoredText("ProductVersion4"), "<none>");
    // The selection keeps its position, which now holds P3.
    EXPECT_EQ(StoredNumber("LastIndex"), 2u);
    // Deleting the last entry leaves no entry at position 3, so the selection moves back to 2.
    edit.Select(3);
    edit.Delete();
    EXPECT_EQ(edit.Selection(), 2);
    // The built-in product stays.
    edit.Select(0);
    edit.Delete();
    // Two of the four added products are gone; the built-in one, P1 and P3 remain.
    EXPECT_EQ(edit.Entries().size(), 3u);
}

// A save or a removal the store did not take is not shown as made: the list,
// the selection and the fields being edited stay as the user left them.
TEST(ProductList, AChangeNotStoredLeavesTheListAsItWas)
{
    CEditProductsModel model("6.2.4.2");
    model.Load();
    AddProduct(model, "Charts", "TIDEWELL_CHARTS", "1.0");
    ASSERT_EQ(model.Add("Charts Test"), CEditProductsModel::AddResult::Editing);
    // One character over the limit makes the store refuse the write while every field is filled
    // in, so the result is NotSaved and not MissingFields.
    model.m_id = std::string(CProductStore::kMaxText + 1, 'i');
    model.m_version = "2.0";
    EXPECT_EQ(model.Save(), CEditProductsModel::SaveResult::NotSaved);
    EXPECT_EQ(model.Entries(), (std::vector<std::string>{"TIDEWELL Diagnostics", "Charts"}));
    EXPECT_TRUE(model.GroupEnabled());
    EXPECT_EQ(model.m_version, "2.0");
    EXPECT_EQ(StoredNumber("ProductCount"), 1u);
    EXPECT_EQ(StoredNumber("LastIndex"), 1u);
    // The edit is still open after the failure, so correcting the field and saving again works
    // without another Add.
    model.m_id = "TIDEWELL_CHARTS_TEST";
    EXPECT_EQ(model.Save(), CEditProductsModel::SaveResult::Saved);
    EXPECT_EQ(StoredText("ProductName2"), "Charts Test");
    EXPECT_EQ(StoredNumber("LastIndex"), 2u);

    // Another program shortened the list meanwhile: the second product is
    // no longer stored, so it is not taken out of the list shown.
    CEditProductsModel edit("6.2.4.2");
    edit.Load();
    {
        CRegKey key;
        ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kProductKeyPath));
        // Lowers only the count, behind the back of the model loaded above. The model still lists
        // the second product, but the store no longer has it to remove.
        ASSERT_TRUE(key.SetDWORDValue("ProductCount", 1));
    }
    edit.Select(2);
    edit.Delete();
    EXPECT_EQ(edit.Entries(), (std::vector<std::string>{"TIDEWELL Diagnostics", "Charts", "Charts Test"}));
    EXPECT_EQ(edit.Selection(), 2);
    EXPECT_EQ(StoredNumber("LastIndex"), 2u);
}

TEST(ProductList, OverlongTextsAreNotStored)
{
    CProductStore store;
    // The longest name that fits has 259 characters; one more and the whole write is refused.
    EXPECT_FALSE(store.Write(1, {std::string(260, 'n'), "ID", "1.0"}, 1));
    EXPECT_TRUE(store.Write(1, {std::string(259, 'n'), "ID", "1.0"}, 1));
    EXPECT_EQ(store.Read(1).name.size(), 259u);
}

TEST(VersionBlock, EveryProgramCarriesOne)
{
    for (const char* program : {"Diagnostics", "twconnect", "TWWatchlist"}) {
        CFileVersionInfo info;
        ASSERT_TRUE(info.Create(BinFolder() + "/" + program)) << program;
        EXPECT_EQ(info.GetFileVersion(), "6.2.4.2");
        EXPECT_EQ(info.GetProductName(), "Tidewell");
        EXPECT_EQ(info.GetCompanyName(), "Korvex");
        EXPECT_EQ(info.GetText(CFileVersionInfo::OriginalFileName), program);
        // The fixed record's signature and file version 6.2.4.2.
        const auto& fixed = info.FixedFileInfo();
        // The record is little-endian: signature 0xFEEF04BD begins with BD and has FE in byte 3.
        // The upper half of the file version, 0x00060002, starts at byte 8, which puts the minor
        // number 2 there and the major number 6 at byte 10.
        EXPECT_EQ(fixed[0], 0xBD);
        EXPECT_EQ(fixed[3], 0xFE);
        EXPECT_EQ(fixed[8], 2);
        EXPECT_EQ(fixed[10], 6);
    }
    CFileVersionInfo diagnostics;
    diagnostics.Create(BinFolder() + "/Diagnostics");
    EXPECT_EQ(diagnostics.GetFileDescription(), "Tidewell Diagnostics Utility");
    EXPECT_EQ(OwnVersionText(), "6.2.4.2");
}

TEST(VersionBlock, FilesWithoutOneReadUnknown)
{
    const std::string text = twtest::Home() + "/not-a-program";
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape. The file then starts with the genuine ELF magic but has no valid header behind it.
    std::ofstream(text) << "\x7f" "ELF but not really";
    // Three ways to have no version block: only the magic is right, the file does not exist, or it
    // is no program at all.
    for (const std::string& file : {text, std::string("/nonexistent/Diagnostics"), BinFolder() + "/../CMakeCache.txt"}) {
        CFileVersionInfo info;
        EXPECT_FALSE(info.Create(file)) << file;
        EXPECT_EQ(FileVersionText(file), "Unknown") << file;
    }
}

TEST(VersionBlock, VersionTextsLoseBlanksAndCommas)
{
    EXPECT_EQ(NormalizeVersionText("6, 2, 4, 2"), "6.2.4.2");
    EXPECT_EQ(NormalizeVersionText("6.2.4.2"), "6.2.4.2");
    // Blanks vanish wherever they stand, and each comma becomes a dot.
    EXPECT_EQ(NormalizeVersionText(" 1 ,10"), "1.10");
}

TEST(InstallFolder, TheUninstallEntryComesBeforeTheProgramsOwnFolder)
{
    // Nothing is registered yet, so the program's own folder is the answer. Both sides are made
    // canonical because the bin folder may be given as a relative path or through a link.
    sInstallFolder found = FindInstallFolder();
    EXPECT_FALSE(found.fromRegistry);
    EXPECT_EQ(std::filesystem::canonical(found.folder), std::filesystem::canonical(BinFolder()));

    const std::string installed = twtest::Home() + "/installed";
    std::filesystem::create_directories(installed);
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kUninstallKeyPath), RegFault::None);
    // Stored with a closing slash, which the folder found no longer has.
    key.SetStringValue(kInstallLocationValue, installed + "/");
    found = FindInstallFolder();
    EXPECT_TRUE(found.fromRegistry);
    EXPECT_EQ(found.folder, installed);
    // A folder that is not there is no install folder.
    key.SetStringValue(kInstallLocationValue, installed + "/gone");
    EXPECT_FALSE(FindInstallFolder().fromRegistry);
}

} // namespace
} // namespace tw::diagnostics
