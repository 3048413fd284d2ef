/*
 * Shows the stored log mask as check boxes and turns the boxes back into a mask and a command when
 * the user saves. Box ids, category names and the checks array share one index, so a category's
 * position ties them together. Saving first settles the warnings about data logging, then sends
 * the command to the running program, and last writes the mask and folder to the settings. Boxes
 * and folder text have no effect until then.
 */
#include "diagnostics/ui/LoggingPage.h"

#include "common/KorvexPorts.h"
#include "common/KorvexRegBase.h"
#include "common/RegValue.h"
#include "platform/ShellOpen.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/UiMessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fmt/format.h>
#include <strings.h>
#include <system_error>

namespace tw::diagnostics {

namespace {

constexpr std::string_view kDataWarningCaption = "Data Logging Warning!";

// The boxes of each group frame on the page, as indexes into kLogCategories.
struct sFrame {
    const char* title;
    std::vector<size_t> boxes;
};

} // namespace

CLoggingPage::CLoggingPage() : CPropertyPage("Logging")
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Tidewell Log File Location:", this));
    auto* folder = new QHBoxLayout();
    folder->addWidget(MakeButton(kIdOpenLogFile, "Open Logfile"));
    auto* edit = new QLineEdit(this);
    SetControl(kIdFolder, edit);
    folder->addWidget(edit, 1);
    QPushButton* browse = MakeButton(kIdBrowse, "...");
    browse->setFixedWidth(32);
    folder->addWidget(browse);
    layout->addLayout(folder);

    auto* grid = new QGridLayout();
    // Makes one check box, registers it under its control id and adds it to the frame's column. It
    // returns the box so that the caller can connect a handler.
    auto addBox = [this](QGroupBox* frame, QVBoxLayout* boxes, int id, std::string_view text) {
        auto* box = new QCheckBox(QString::fromUtf8(text.data(), static_cast<int>(text.size())), frame);
        SetControl(id, box);
        boxes->addWidget(box);
        return box;
    };
    auto* groups = new QGroupBox("Logging Groups", this);
    auto* groupBoxes = new QVBoxLayout(groups);
    // Qt sends clicked for the user's clicks but not when code sets a check. The handlers can
    // therefore set other boxes without starting each other, and code that sets All Logging must
    // call OnAllLoggingClicked itself.
    QObject::connect(addBox(groups, groupBoxes, kIdAllLogging, "All Logging"), &QCheckBox::clicked, this,
                     [this] { OnAllLoggingClicked(); });
    // kGroupIds and LogGroups() are read with the same index, so their orders must match. The
    // index is captured by value because the handler outlives the loop.
    for (size_t g = 0; g < kGroupIds.size(); ++g) {
        QObject::connect(addBox(groups, groupBoxes, kGroupIds[g], LogGroups()[g].box), &QCheckBox::clicked, this,
                         [this, g] { OnGroupClicked(g); });
    }
    groupBoxes->addStretch();
    grid->addWidget(groups, 0, 0, 2, 1);
    // The numbers give the order on screen, not the order of the categories: the first frame shows
    // categories 1, 2 and 3 and then category 0.
    const std::array<sFrame, 4> frames = {{{"Level 1 (Streaming Quote Data)", {1, 2, 3, 0}},
                                           {"Level 2 (ViroZuru / Market Depth)", {5, 6, 7, 4}},
                                           {"Lookups (History/Zuvu/Symbol/Chains)", {9, 8, 10}},
                                           {"Other", {11}}}};
    for (size_t f = 0; f < frames.size(); ++f) {
        auto* frame = new QGroupBox(frames[f].title, this);
        auto* boxes = new QVBoxLayout(frame);
        for (size_t i : frames[f].boxes) {
            addBox(frame, boxes, kCategoryIds[i], kLogCategories[i].box);
        }
        if (f + 1 == frames.size()) {
            addBox(frame, boxes, kIdPlaceholder, "Placeholder");
        }
        boxes->addStretch();
        // Fills two columns to the right of the groups frame, row by row: frame 0 goes to row 0,
        // column 1, frame 1 to row 0, column 2, and frame 3 to row 1, column 2.
        grid->addWidget(frame, static_cast<int>(f / 2), static_cast<int>(1 + f % 2));
    }
    layout->addLayout(grid);
    auto* save = new QHBoxLayout();
    save->addStretch();
    save->addWidget(MakeButton(kIdSave, "Save Changes"));
    layout->addLayout(save);
    layout->addStretch();
}

CLoggingPage::~CLoggingPage() = default;

// Without a stored level the mask falls back to kAlwaysOnMask. The category checks are set first,
// because OnAllLoggingClicked clears and disables them when the mask means everything. The group
// boxes are not derived from the mask.
bool CLoggingPage::OnInitDialog()
{
    Control(kIdPlaceholder)->hide();
    const sLogBoxes boxes = BoxesFromMask(CRegDwordValue(kLogLevelValue, kAlwaysOnMask).Get());
    for (size_t i = 0; i < kLogCategoryCount; ++i) {
        SetCheck(kCategoryIds[i], boxes.checks[i]);
    }
    SetCheck(kIdAllLogging, boxes.allLogging);
    if (boxes.allLogging) {
        OnAllLoggingClicked();
    }
    SetItemText(kIdFolder, CLoggingReg().GetLogPath());
    return true;
}

void CLoggingPage::OnCommand(int id)
{
    switch (id) {
    case kIdSave: SaveChanges(); break;
    case kIdOpenLogFile: OpenLogFile(); break;
    case kIdBrowse: Browse(); break;
    default: CPropertyPage::OnCommand(id); break;
    }
}

// All Logging replaces the single choices: turning it on clears and disables the category and
// group boxes. Turning it off only enables them again; the earlier checks do not come back.
void CLoggingPage::OnAllLoggingClicked()
{
    const bool all = IsChecked(kIdAllLogging);
    for (int id : kCategoryIds) {
        if (all) {
            SetCheck(id, false);
        }
        EnableItem(id, !all);
    }
    for (int id : kGroupIds) {
        if (all) {
            SetCheck(id, false);
        }
        EnableItem(id, !all);
    }
}

// Copies the group box's state to each of its members, overwriting what was chosen there one by
// one. It works in this direction only: clicking a member leaves the group box as it is.
void CLoggingPage::OnGroupClicked(size_t group)
{
    const bool checked = IsChecked(kGroupIds[group]);
    for (size_t i : LogGroups()[group].members) {
        SetCheck(kCategoryIds[i], checked);
    }
}

LogChecks CLoggingPage::Checks() const
{
    LogChecks checks{};
    for (size_t i = 0; i < kLogCategoryCount; ++i) {
        checks[i] = IsChecked(kCategoryIds[i]);
    }
    return checks;
}

// There are three ways through the warnings. All Logging confirmed sets all; All Logging refused
// sets declined, clears that box and leaves the categories unchecked; otherwise a refused data
// warning clears just the data boxes and keeps the rest. The command and mask are built in each
// case, so answering No does not cancel the save.
void CLoggingPage::SaveChanges()
{
    bool all = false;
    bool declined = false;
    if (IsChecked(kIdAllLogging)) {
        all = UiMessageBox("You have chosen to log everything including data.\r\nLogging data can require a very large "
                           "amount of disk space and/or can cause reduced feed performance!\r\nAre you sure you want "
                           "to do this?",
                           kDataWarningCaption, mb::kYesNo | mb::kIconWarning) == mb::kAnswerYes;
        if (!all) {
            declined = true;
            SetCheck(kIdAllLogging, false);
            OnAllLoggingClicked();
        }
    } else {
        const LogChecks checks = Checks();
        const bool data = std::any_of(kDataBoxes.begin(), kDataBoxes.end(), [&](size_t i) { return checks[i]; });
        if (data &&
            UiMessageBox("You have selected at least one Data logging option.\r\nLogging data can require a very large "
                         "amount of disk space and/or can cause reduced feed performance!\r\nAre you sure you want to "
                         "do this?\r\nChoosing NO will remove the data options and save all other settings.",
                         kDataWarningCaption, mb::kYesNo | mb::kIconWarning) != mb::kAnswerYes) {
            for (size_t i : kDataBoxes) {
                SetCheck(kCategoryIds[i], false);
            }
            // Clearing category boxes from code does not touch the group boxes, so the last one,
            // index 5 with id 1046, is cleared here as well.
            SetCheck(kGroupIds[5], false);
        }
    }
    // The boxes are read again because the answers above may have changed them; the checks read
    // before the warning could be out of date.
    const sLogCommand command = BuildLogCommand(all, declined, Checks());
    m_lastCommand = command.command;
    // Not delivered when twconnect is not running: the stored values count
    // from its next start.
    m_lastAnswered = SendLogCommand(CKorvexPorts().GetLevel1Port(), command.command);

    // The level and the folder together.
    WriteSettingsToldByStore([&] {
        CRegDwordValue level(kLogLevelValue, kAlwaysOnMask);
        // WasRead matters when nothing is stored: Get then gives the default, and a new mask equal
        // to kAlwaysOnMask would look unchanged and never be written.
        if (!level.WasRead() || level.Get() != command.mask) {
            WriteRegistryDword(kLogLevelValue, command.mask);
        }
        CLoggingReg logging;
        const std::string folder = ItemText(kIdFolder);
        // An empty box keeps the stored folder. A changed one is stored and its directory tree
        // created.
        if (!folder.empty() && strcasecmp(folder.c_str(), logging.GetLogPath().c_str()) != 0) {
            WriteRegistryString(CLoggingReg::kLogPathValue, folder);
            CreateDirectoryTree(folder);
        }
        return true;
    });
}

// Looks in the stored folder, not the one in the edit box, so a folder that was typed or browsed
// to counts only after saving. The error code form of the test does not throw: a missing file, a
// directory or an unreadable path all end in the message.
void CLoggingPage::OpenLogFile()
{
    const std::string path = LogFilePath(CLoggingReg().GetLogPath());
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        UiMessageBox(fmt::format("The log file {} could not be found!", path), "Diagnostics", mb::kOk);
        return;
    }
    OpenDocument(path);
}

// The chooser gets the folder now in the box and only changes that text; a cancelled chooser
// leaves it alone.
void CLoggingPage::Browse()
{
    CFolderDialog chooser("Select Log File Location", ItemText(kIdFolder), this);
    if (chooser.DoModal() == CCommonDialog::kOk) {
        SetItemText(kIdFolder, chooser.GetFolderPath());
    }
}

} // namespace tw::diagnostics
