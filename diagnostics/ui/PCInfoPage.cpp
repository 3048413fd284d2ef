/*
 * Gathers what the machine report needs and shows the finished text when the button is pressed.
 * The install folder, the installed version and a way to read file versions are collected into one
 * set of sources, from which the report is built.
 */
#include "diagnostics/ui/PCInfoPage.h"
#include "diagnostics/ui/ReportText.h"

#include "diagnostics/engine/FileVersionInfo.h"
#include "diagnostics/engine/InstallFolder.h"
#include "diagnostics/engine/PCInfo.h"
#include "platform/Registry.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tw::diagnostics {

CPCInfoPage::CPCInfoPage() : CPropertyPage("PC Info")
{
    m_reportBox = AddReportBox(this, MakePageLayout(this, {MakeButton(kIdMachineInfo, "Machine Info")}));
}

CPCInfoPage::~CPCInfoPage() = default;

void CPCInfoPage::OnCommand(int id)
{
    if (id == kIdMachineInfo) {
        WriteReport();
    } else {
        CPropertyPage::OnCommand(id);
    }
}

void CPCInfoPage::WriteReport()
{
    sReportSources sources;
    const sInstallFolder install = FindInstallFolder();
    // With no folder found, both fields keep their defaults. Otherwise a slash is added, so file
    // names can be appended directly.
    if (!install.folder.empty()) {
        sources.installFolder = install.folder + "/";
        sources.folderFromRegistry = install.fromRegistry;
    }
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kUninstallKeyPath, KEY_READ).Ok()) {
        const RegRead<std::string> version = key.ReadString("DisplayVersion");
        // Takes a version of at most 259 characters; a missing or longer one leaves installVersion
        // as it was.
        if (version && version->size() < 260) {
            sources.installVersion = *version;
        }
    }
    // Returns false when the version information cannot be read, leaving both output strings
    // unchanged.
    sources.version = [](const std::string& path, std::string& fileVersion, std::string& productVersion) {
        CFileVersionInfo info;
        if (!info.Create(path)) {
            return false;
        }
        fileVersion = info.GetFileVersion();
        productVersion = info.GetProductVersion();
        return true;
    };
    // The report is kept as built; only the box gets the text converted for showing.
    m_report = BuildMachineReport(CPCInfo(), sources);
    m_reportBox->setPlainText(ShownReportText(m_report));
}

} // namespace tw::diagnostics
