// The market depth window against the real programs: twvendorsim behind the
// real twconnect on free loopback ports, the program's frame, window and
// panes in this process on the offscreen platform, its Admin, Level1 and
// Level2 connections through relays that keep what it sent; and the mouse
// and key actions the window tests take as a user does.
#pragma once

#include "client_framework/KorvexWinAppEx.h"
#include "tests/support/RegReadInto.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "market_depth/engine/DepthReport.h"
#include "market_depth/ui/DepthPanes.h"
#include "market_depth/ui/FileSaveDialog.h"
#include "market_depth/ui/SettingsPages.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/PropertySheet.h"
#include "market_depth/ui/MarketDepthUi.h"
#include "platform/EventLoop.h"
#include "platform/Registry.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/PdfPages.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshots.h"
#include "tests/support/RecordingRelay.h"
#include "tests/support/StrayTwconnects.h"
#include "tests/support/SymbolBoxKeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace twtest::depth {

using namespace std::chrono_literals;
using namespace tw::market_depth;
using twtest::Count;
using twtest::RecordingRelay;

class MarketDepthWindow : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        tw::SettingsStore::Instance().Reset();
        records = Home() + "/boxes.txt";
        tw::SetMessageBoxRecordFile(records);
        ASSERT_NO_FATAL_FAILURE(StartSim());
        ASSERT_NO_FATAL_FAILURE(StartTwconnect(adminPort));
        ASSERT_TRUE(twtest::WaitForPort(lookupPort, 20s)) << Log();
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
        admin = std::make_unique<RecordingRelay>(adminPort);
        level1 = std::make_unique<RecordingRelay>(level1Port);
        level2 = std::make_unique<RecordingRelay>(level2Port);
        SetStartup("AdminPort", std::to_string(admin->Port()));
        SetStartup("Level1Port", std::to_string(level1->Port()));
        SetStartup("Level2Port", std::to_string(level2->Port()));
    }
    void TearDown() override
    {
        window.reset();
        frame.reset();
        tw::SetMessageBoxRecordFile({});
        twtest::StopStrayTwconnects(twconnect.Pid());
    }

    // The program's frame and window, as the program starts them; twconnect
    // is the build's own.
    void Open()
    {
        app.SetInstallFolder(twtest::BinDir());
        frame = std::make_unique<CMarketDepthMainFrame>(&app);
        window = std::make_unique<tw::CKorvexFrameWnd>(*frame);
        ASSERT_EQ(window->Create(), 0);
        window->resize(1200, 560);
        window->show();
        // The product's title from the start, before any symbol loads.
        EXPECT_EQ(window->GetTitle(), "Tidewell Market Depth");
        // The Level1 greeting wires both stores.
        ASSERT_TRUE(PumpUntil([&] { return frame->Level2Store().GetConnection() != nullptr; }, 40s)) << Log();
    }
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 20s)
    {
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }
    // Types the symbol into the symbol box and presses Enter.
    void Type(const std::string& symbol)
    {
        auto* box = static_cast<QComboBox*>(window->Ribbon().FindByID(tw::ID_SYMBOL_BOX)->Widget());
        ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(*window, *box, symbol, Qt::Key_Return));
    }
    CMarketDepthUi& Ui() { return *frame->Ui(); }
    // The symbol's book shows at least rows rows on both sides.
    bool BookShown(const std::string& symbol, size_t rows)
    {
        return PumpUntil([&] {
            const CBookPane* bid = Ui().BidPane();
            const CBookPane* ask = Ui().AskPane();
            return bid != nullptr && ask != nullptr && bid->ShownSymbol() == symbol && ask->ShownSymbol() == symbol &&
                   bid->Rows().size() >= rows && ask->Rows().size() >= rows;
        });
    }
    // The program opened with KRNX typed in, its book shown at least rows
    // rows deep on both sides.
    void OpenOnKrnx(size_t rows)
    {
        ASSERT_NO_FATAL_FAILURE(Open());
        Type("KRNX");
        ASSERT_TRUE(BookShown("KRNX", rows));
    }
    // The columns sized to what they show ("Autosize"), then the picture.
    void Shoot(const std::string& name)
    {
        window->OnCommand(cmd::kAutosize);
        ui.PumpFor(loop, 300ms);
        ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath(name))));
    }

    // Clicks a ribbon button as a user does.
    void ClickRibbon(uint32_t id)
    {
        QWidget* button = window->Ribbon().FindByID(id)->Widget();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // Clicks the ribbon button id and answers the first modal window of type
    // T it opens with act; false when none opened.
    template <class T>
    bool WhileModal(uint32_t id, const std::function<void(T&)>& act)
    {
        return twtest::WhileShown<T>([&] { ClickRibbon(id); }, act);
    }
    // KRNX on display with at least rows rows on each side of its book, its
    // fundamentals and two trades: everything a report prints.
    void ShowKrnxForReport(size_t rows)
    {
        Type("KRNX");
        ASSERT_TRUE(BookShown("KRNX", rows));
        ASSERT_TRUE(PumpUntil([&] {
            const auto* record = frame->Level1Store().FindSymbol("KRNX");
            return record != nullptr && record->GetTimeAndSales().size() >= 2 && record->FundamentalsReceived();
        }, 30s));
    }
    // Prints as a user does: the ribbon's Print, the print dialog answered
    // with a PDF file.
    void PrintToPdf(const std::string& pdf)
    {
        tw::sCommonDialogAnswer print;
        print.print.pdfPath = pdf;
        tw::QueueCommonDialogAnswer(print);
        ClickRibbon(cmd::kPrint);
    }
    // The value the registry holds for a settings key.
    static std::string Stored(const std::string& key)
    {
        tw::CRegKey regKey;
        std::string value;
        if (!regKey.Open(tw::HKEY_CURRENT_USER, "Software\\Korvex\\Tidewell\\DisplayApps\\MarketDepth\\ApplicationSettings",
                        tw::KEY_READ) ||
            !tw::test::ReadInto(regKey.ReadString(key), value)) {
            return "<none>";
        }
        return value;
    }

    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    tw::CEventLoop loop;
    std::string records;
    std::unique_ptr<RecordingRelay> admin;
    std::unique_ptr<RecordingRelay> level1;
    std::unique_ptr<RecordingRelay> level2;
    tw::CKorvexWinAppEx app{*tw::FindProgramConstants("TWMarketDepth.exe")};
    std::unique_ptr<CMarketDepthMainFrame> frame;
    std::unique_ptr<tw::CKorvexFrameWnd> window;
};

// A left-button drag of a splitter handle by dx pixels, as a mouse does it.
inline void DragHandle(QSplitterHandle& handle, int dx)
{
    const QPoint from = handle.rect().center();
    const QPoint to = from + QPoint(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, handle.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&handle, &press);
    QMouseEvent move(QEvent::MouseMove, to, handle.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&handle, &release);
}

inline QPushButton* ButtonNamed(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// A click where a user aims: a check box or radio button on its mark,
// anything else in its middle.
inline void Click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    const bool marked = qobject_cast<QAbstractButton*>(widget) != nullptr && qobject_cast<QPushButton*>(widget) == nullptr;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      marked ? QPoint(8, widget->height() / 2) : widget->rect().center());
}

inline void ClickRow(tw::CListCtrl& list, int row)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualItemRect(list.topLevelItem(row)).center());
}

inline void ShowTab(tw::CPropertySheet& sheet, const QString& caption)
{
    QTabBar* bar = sheet.findChild<QTabWidget*>()->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) == caption) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
            return;
        }
    }
    ADD_FAILURE() << "no tab " << caption.toStdString();
}

} // namespace twtest::depth
