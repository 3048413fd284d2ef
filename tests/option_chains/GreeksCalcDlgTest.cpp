// The greeks calculator on the offscreen platform: its lists and results, the
// checks with their messages and focus, the model and style coupling, a
// refused price text and the days-in-year choice. Lists are chosen with key
// presses, as a user does; message boxes go through the record switch.
#include "option_chains/ui/GreeksCalcDlg.h"

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using tw::CGreeksCalcDlg;

// With TW_BIN_DIR set the path is its sibling folder screenshots, so a bin folder of /b/bin and
// "x.png" give /b/bin/../screenshots/x.png; without it the system's temporary folder serves. The
// folder is made on the way, which does nothing where it already exists and throws where it cannot
// be made.
std::string ScreenshotPath(const std::string& name)
{
    const char* bin = std::getenv("TW_BIN_DIR");
    const std::filesystem::path folder =
        bin != nullptr ? std::filesystem::path(bin) / ".." / "screenshots" : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// GoogleTest builds a new fixture for each test, so every test starts from its own application
// object and a freshly opened dialog, and no text or choice carries over from one test to the
// next.
class GreeksCalcDlgTest : public testing::Test {
protected:
    // The inputs are set as members before Create, since the tests then expect to find them in the
    // controls. They describe a one-year call at the money: stock and strike 100, 5 %, 20 %, 365
    // days in a year of 365.
    void SetUp() override
    {
        m_dialog = new CGreeksCalcDlg("CRR");
        m_dialog->m_strStockPrice = "100.00";
        m_dialog->m_strStrikePrice = "100.00";
        m_dialog->m_strInterestRate = "5.0000";
        m_dialog->m_strVolatility = "20.0000";
        m_dialog->m_strDays = "365";
        m_dialog->m_strOptionPrice = "10.45";
        m_dialog->m_bPut = false;
        m_dialog->m_b365Days = true;
        m_dialog->m_bAmerican = false;
        m_dialog->Create(false);
    }
    // The QPointer turns null if the dialog has already been destroyed, and deleting null does
    // nothing, so there is no double delete. The deletion happens here, while m_ui is still alive.
    void TearDown() override { delete m_dialog.data(); }

    // Runs action; every message box it shows is recorded through the
    // message-box record switch (answered with its default, OK) and its
    // text returned.
    template <typename Action>
    std::vector<std::string> Boxes(Action action)
    {
        // In the test's own home: boxes are recorded only in a private folder.
        const std::string record = std::string(std::getenv("TIDEWELL_HOME")) + "/greeks_boxes.txt";
        // A record left by an earlier call would be read as this action's boxes. Removing a file
        // that is not there is no error.
        std::filesystem::remove(record);
        tw::SetMessageBoxRecordFile(record);
        action();
        tw::SetMessageBoxRecordFile("");
        std::vector<std::string> seen;
        for (const auto& [caption, text] : tw::ReadMessageBoxRecord(record)) {
            // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns
            // void.
            EXPECT_EQ(caption, "Greeks Calculator");
            seen.push_back(text);
        }
        std::filesystem::remove(record);
        return seen;
    }

    // An empty result means the calculation went through without a message. Tests compare the
    // whole vector, so a second box fails them just as a wrong text does.
    std::vector<std::string> Calculate()
    {
        return Boxes([&] { m_dialog->ClickItem(CGreeksCalcDlg::IDC_CALCULATE); });
    }

    // Picks an entry of a list with the arrow keys.
    void Choose(int id, const std::string& text)
    {
        auto* combo = m_dialog->ControlAs<QComboBox>(id);
        // findText gives -1 for an entry that is not in the list. The assertion must stop that
        // case here, as the loop below would never reach such an index.
        const int target = combo->findText(QString::fromStdString(text));
        ASSERT_GE(target, 0) << text;
        // Each key moves one entry and is handled before sendEvent returns, so the index is
        // current at the next test. Going from entry 0 to entry 2 takes two Down keys and passes
        // through entry 1, whose selection takes effect on the way.
        while (combo->currentIndex() != target) {
            QKeyEvent key(QEvent::KeyPress, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up,
                          Qt::NoModifier);
            QApplication::sendEvent(combo, &key);
        }
    }

    std::string Text(int id) const { return m_dialog->ItemText(id); }

    // Asks the dialog for the child that last took focus within it. That works even when the
    // window is not the active one, as with this dialog, which is shown without activating.
    bool HasFocus(int id) const { return m_dialog->focusWidget() == m_dialog->Control(id); }

    // Declared before the pointer to the dialog because Qt needs its application object before any
    // widget exists, and SetUp runs only after the members are built.
    tw::CUiApplication m_ui{tw::CUiApplication::Mode::Offscreen};
    QPointer<CGreeksCalcDlg> m_dialog;
};

TEST_F(GreeksCalcDlgTest, OpensFromTheOpenersInputsAndComputes)
{
    EXPECT_EQ(m_dialog->Caption(), "Greeks Calculator");
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_FALSE(m_dialog->isModal());
    EXPECT_TRUE(m_dialog->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_CALL_PUT), "Call");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_DAYS_IN_YEAR), "365");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_STYLE), "European");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_MODEL), "CRR");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_STOCK_PRICE), "100.00");
    // "xxx" is what a result shows until a calculation has succeeded; the tests of refused input
    // rely on it to see that nothing was computed.
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_FAIR_VALUE), "xxx");

    EXPECT_TRUE(Calculate().empty());
    // The 25-step tree at 20 %, a year of 365 days, 5 %.
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_FAIR_VALUE), "10.5210");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_DELTA), "0.6344");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_GAMMA), "0.0190");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_THETA), "-0.1238");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_VEGA), "0.3802");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_RHO), "0.5356");
    // The option price of 10.45 lies below the tree's 10.5210 at 20 %, so the volatility that
    // explains it must be lower: the gap of 0.071 over a vega of 0.38 per point is about 0.19
    // points, which gives roughly 19.8.
    const double implied = std::atof(Text(CGreeksCalcDlg::IDC_IMPLIED_VOLATILITY).c_str());
    EXPECT_GT(implied, 19.0);
    EXPECT_LT(implied, 20.0);
    EXPECT_TRUE(m_dialog->SaveImage(ScreenshotPath("greeks_calculator.png")));

    // Black-Scholes gives the closed form's figures.
    Choose(CGreeksCalcDlg::IDC_MODEL, "Black-Scholes");
    EXPECT_TRUE(Calculate().empty());
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_FAIR_VALUE), "10.4506");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_DELTA), "0.6368");
    // Theta is the change over seven days: about -6.414 a year times 7/365 is -0.1230.
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_THETA), "-0.1230");
}

TEST_F(GreeksCalcDlgTest, ChecksTheInputsInOrderAndFocusesTheFirstMissing)
{
    struct Row {
        int emptied;
        const char* message;
    };
    // The rows stand in the order in which the dialog checks its fields; the loop below depends on
    // it.
    const Row rows[] = {
        {CGreeksCalcDlg::IDC_DAYS, "Missing Greeks Input Data: Days To Maturity"},
        {CGreeksCalcDlg::IDC_INTEREST_RATE, "Missing Greeks Input Data: Interest Rate"},
        {CGreeksCalcDlg::IDC_OPTION_PRICE, "Missing Greeks Input Data: Option Price"},
        {CGreeksCalcDlg::IDC_STOCK_PRICE, "Missing Greeks Input Data: Stock Price"},
        {CGreeksCalcDlg::IDC_STRIKE_PRICE, "Missing Greeks Input Data: Strike Price"},
        {CGreeksCalcDlg::IDC_VOLATILITY, "Missing or Invalid Greeks Input Data: Historical Volatility"},
    };
    // Emptied from the last to the first: each time the earliest empty field
    // is the one named.
    for (auto it = std::rbegin(rows); it != std::rend(rows); ++it) {
        // Fields emptied in earlier rounds stay empty. The first round lacks only the volatility,
        // the second the strike as well, and the last all six, where only the days may be named.
        m_dialog->SetItemText(it->emptied, "");
        EXPECT_EQ(Calculate(), std::vector<std::string>{it->message});
        EXPECT_TRUE(HasFocus(it->emptied)) << it->message;
        EXPECT_EQ(Text(CGreeksCalcDlg::IDC_FAIR_VALUE), "xxx");
    }
}

TEST_F(GreeksCalcDlgTest, VolatilityOfZeroFourDecimalsIsRefusedEvenWhenImpliedIsUsed)
{
    m_dialog->ClickItem(CGreeksCalcDlg::IDC_USE_IMPLIED);
    // Using the implied volatility disables the edit, yet its text is still checked, as the next
    // calculation shows.
    EXPECT_FALSE(m_dialog->IsItemEnabled(CGreeksCalcDlg::IDC_VOLATILITY));
    m_dialog->SetItemText(CGreeksCalcDlg::IDC_VOLATILITY, "0.0000");
    EXPECT_EQ(Calculate(),
              std::vector<std::string>{"Missing or Invalid Greeks Input Data: Historical Volatility"});
    // '0' passes the check; the implied volatility is used.
    m_dialog->SetItemText(CGreeksCalcDlg::IDC_VOLATILITY, "0");
    EXPECT_TRUE(Calculate().empty());
    EXPECT_NE(Text(CGreeksCalcDlg::IDC_FAIR_VALUE), "xxx");
    // The fair value at the implied volatility is the option price the search started from, here
    // 10.45, within the search's tolerance.
    EXPECT_NEAR(std::atof(Text(CGreeksCalcDlg::IDC_FAIR_VALUE).c_str()), 10.45, 0.0005);
    m_dialog->ClickItem(CGreeksCalcDlg::IDC_USE_IMPLIED);
    EXPECT_TRUE(m_dialog->IsItemEnabled(CGreeksCalcDlg::IDC_VOLATILITY));
}

TEST_F(GreeksCalcDlgTest, PriceBelowTheBoundWithImpliedVolatilityGivesNaNEverywhere)
{
    m_dialog->ClickItem(CGreeksCalcDlg::IDC_USE_IMPLIED);
    // A call is worth at least 100 - 100 e^(-0.05) = 4.8771 here, so no volatility explains 4.00.
    // The failed search shows no message; its NaN runs through into every result.
    m_dialog->SetItemText(CGreeksCalcDlg::IDC_OPTION_PRICE, "4.00");
    Choose(CGreeksCalcDlg::IDC_MODEL, "Black-Scholes");
    EXPECT_TRUE(Calculate().empty());
    for (int id : {CGreeksCalcDlg::IDC_FAIR_VALUE, CGreeksCalcDlg::IDC_DELTA, CGreeksCalcDlg::IDC_GAMMA,
                   CGreeksCalcDlg::IDC_THETA, CGreeksCalcDlg::IDC_VEGA, CGreeksCalcDlg::IDC_RHO,
                   CGreeksCalcDlg::IDC_IMPLIED_VOLATILITY}) {
        // Looking for "nan" within the text also accepts one printed with a sign.
        EXPECT_NE(Text(id).find("nan"), std::string::npos) << id << " " << Text(id);
    }
}

TEST_F(GreeksCalcDlgTest, ModelAndStyleFollowEachOther)
{
    Choose(CGreeksCalcDlg::IDC_STYLE, "American");
    EXPECT_TRUE(m_dialog->m_bAmerican);
    // Choosing Black-Scholes takes the style back to European, and choosing American below takes
    // the model back to CRR. Both the list and the member must follow, so each is checked.
    Choose(CGreeksCalcDlg::IDC_MODEL, "Black-Scholes");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_STYLE), "European");
    EXPECT_FALSE(m_dialog->m_bAmerican);
    Choose(CGreeksCalcDlg::IDC_STYLE, "American");
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_MODEL), "CRR");
    EXPECT_TRUE(m_dialog->m_bAmerican);
}

TEST_F(GreeksCalcDlgTest, RefusedPriceTextIsNamedAndNothingIsComputed)
{
    m_dialog->SetItemText(CGreeksCalcDlg::IDC_STRIKE_PRICE, "2/8");
    EXPECT_EQ(Calculate(), std::vector<std::string>{"Numerator can only be an odd number"});
    EXPECT_TRUE(HasFocus(CGreeksCalcDlg::IDC_STRIKE_PRICE));
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_FAIR_VALUE), "xxx");
    // A rejection the parser gives no reason for names the field.
    m_dialog->SetItemText(CGreeksCalcDlg::IDC_STRIKE_PRICE, "99 1/2");
    // The strike is made valid first, so that the option price is the only text left to refuse.
    m_dialog->SetItemText(CGreeksCalcDlg::IDC_OPTION_PRICE, "3 / 8");
    EXPECT_EQ(Calculate(), std::vector<std::string>{"Invalid Greeks Input Data: Option Price"});
    EXPECT_TRUE(HasFocus(CGreeksCalcDlg::IDC_OPTION_PRICE));
    EXPECT_EQ(Text(CGreeksCalcDlg::IDC_FAIR_VALUE), "xxx");
    // Fractions are prices like any other.
    m_dialog->SetItemText(CGreeksCalcDlg::IDC_OPTION_PRICE, "10 7/16");
    EXPECT_TRUE(Calculate().empty());
    EXPECT_NE(Text(CGreeksCalcDlg::IDC_FAIR_VALUE), "xxx");
}

TEST_F(GreeksCalcDlgTest, DaysInYearChoiceIsUsed)
{
    EXPECT_TRUE(Calculate().empty());
    const std::string yearOf365 = Text(CGreeksCalcDlg::IDC_FAIR_VALUE);
    Choose(CGreeksCalcDlg::IDC_DAYS_IN_YEAR, "253");
    EXPECT_TRUE(Calculate().empty());
    // 365 days of a 253-day year are more time, so more value.
    EXPECT_GT(std::atof(Text(CGreeksCalcDlg::IDC_FAIR_VALUE).c_str()), std::atof(yearOf365.c_str()));
}

TEST_F(GreeksCalcDlgTest, OpensAsAPutWithTheAmericanStyleAndTheNamedModel)
{
    // Made with new and not deleted here, because closing the dialog deletes it. American with
    // Black-Scholes stays as given: the coupling of the two lists acts on a choice, not on
    // opening.
    auto* dialog = new CGreeksCalcDlg("Black-Scholes");
    dialog->m_bPut = true;
    dialog->m_b365Days = false;
    dialog->m_bAmerican = true;
    dialog->Create(false);
    EXPECT_EQ(dialog->ItemText(CGreeksCalcDlg::IDC_CALL_PUT), "Put");
    EXPECT_EQ(dialog->ItemText(CGreeksCalcDlg::IDC_DAYS_IN_YEAR), "253");
    EXPECT_EQ(dialog->ItemText(CGreeksCalcDlg::IDC_STYLE), "American");
    EXPECT_EQ(dialog->ItemText(CGreeksCalcDlg::IDC_MODEL), "Black-Scholes");
    // Closing deletes it.
    QPointer<CGreeksCalcDlg> watched(dialog);
    dialog->close();
    // The deletion is posted as an event and no event loop runs in a test, so it has to be
    // delivered by hand before the pointer is looked at.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

} // namespace
