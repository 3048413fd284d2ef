/*
 * Checks how the program reads its command line and what the application object then does with it.
 * The free functions look at the text alone: help, unknown options, password options and the full
 * parse. The AppTest cases run the application against a started login client, whose store holds
 * login, products and addresses, while the startup settings keep what must outlast the run. A
 * password never stays on the command line: it is read from standard input, or saved in protected
 * form before a restart without it.
 */
#include "twconnect_exe/shell/CommandLine.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include "common/RegValue.h"
#include "platform/NamedEvent.h"
#include "twconnect_exe/shell/LoginClient.h"
#include "common/PasswordProtection.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace tw;

// The option may stand anywhere and start with "-" or "/", but it must match as a whole word and
// in lower case.
TEST(CommandLine, HelpNeedsTheWholeOption)
{
    struct Case {
        const char* line;
        bool help;
    } cases[] = {
        {"-?", true},       {"/h", true},           {"-l user -help", true}, {"-helpme", false},
        {"-product x", false}, {"/? -p x", true},   {"-HELP", false},        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasHelpOption(c.line), c.help) << c.line;
    }
    std::string usage = UsageText();
    EXPECT_EQ(usage.rfind("\r\nTWConnect 6.2.4.2\r\nKorvex Market Data Feed Client\r\n", 0), 0u);
    EXPECT_NE(usage.find("  -password-stdin         Read password from stdin (secure)\r\n"), std::string::npos);
    // The last 34 characters are the four-blank indent, the 26 characters of the example and two
    // line ends.
    EXPECT_EQ(usage.substr(usage.size() - 34), "    twconnect -p APP -v 1.0 -a\r\n\r\n");
}

// FindInvalidOption returns the first unknown word only, and does so for numbers as well:
// "-verbose 42" yields "42". An option lacking its value, such as "-lhhost", is still accepted.
TEST(CommandLine, UnknownOptions)
{
    struct Case {
        const char* line;
        const char* invalid; // nullptr: accepted
    } cases[] = {
        {"-product TIDEWELL_CHARTS -version 6.2", nullptr},
        {"/p APP /v 1.0 /a /s", nullptr},
        {"-Login someone", nullptr},           // lower-cased here
        {"-login my-user", "user"},            // the value is split at "-"
        {"-login my-user -ignore-unknown-options", nullptr},
        {"-password-stdin -l x", nullptr},     // "password" takes "stdin" as its value
        {"-qshost 10.0.0.1 -qsport 5009 5", nullptr}, // a single digit is never invalid
        {"-bogus -worse", "bogus"},
        {"-verbose 42", "42"},
        {"-lhhost", nullptr},
    };
    for (const auto& c : cases) {
        auto invalid = FindInvalidOption(c.line);
        if (c.invalid == nullptr) {
            EXPECT_FALSE(invalid.has_value()) << c.line << " -> " << invalid.value_or("");
        } else {
            ASSERT_TRUE(invalid.has_value()) << c.line;
            EXPECT_EQ(*invalid, c.invalid) << c.line;
        }
    }
    EXPECT_EQ(InvalidOptionText("bogus"), "\r\ntwconnect: invalid option 'bogus'\r\n"
                                          "Try 'twconnect -help' for more information.\r\n"
                                          "Use -ignore-unknown-options to continue despite invalid options.\r\n");
}

TEST(CommandLine, PasswordOptions)
{
    EXPECT_TRUE(HasPasswordStdinOption("-l u -password-stdin"));
    EXPECT_TRUE(HasPasswordStdinOption("/password-stdin -l u"));
    // The old option counts only when a blank follows "-password"; here a hyphen follows, so the
    // two forms cannot be confused.
    EXPECT_FALSE(HasDeprecatedPasswordOption("-l u -password-stdin"));
    EXPECT_TRUE(HasDeprecatedPasswordOption("-password secret -l u"));
    EXPECT_FALSE(HasDeprecatedPasswordOption("-l u -password")); // no blank follows

    // This parser takes arguments that are already separated, so values with blanks such as "MY
    // APP" stay whole. Option names match in any case here.
    auto parsed = ParseDeprecatedPasswordArgs(
        {"-L", "demo", "/PASSWORD", "s3cret", "-p", "MY APP", "-version", "1.0 beta", "/a", "-qshost", "h"});
    EXPECT_EQ(parsed.login, "demo");
    EXPECT_EQ(parsed.password, "s3cret");
    EXPECT_EQ(parsed.product, "MY APP");
    EXPECT_EQ(parsed.version, "1.0 beta");
    EXPECT_TRUE(parsed.autoConnect);
    // Login, password and autoconnect are left out of the restart arguments, and empty values add
    // no option at all.
    EXPECT_EQ(RestartArguments(parsed.product, parsed.version),
              (std::vector<std::string>{"-product", "MY APP", "-version", "1.0 beta"}));
    EXPECT_TRUE(RestartArguments("", "").empty());
}

TEST(CommandLine, OptionsAsProcessed)
{
    sCommandLineOptions o = ParseCommandLine("-product TIDEWELL_CHARTS -version 6.2 -l my-user -a -s "
                                             "-lhhost 10.0.0.9 -lhport 60009 -qshost 10.0.0.15 -dqport x "
                                             "-Login Other -password-stdin /ignore-unknown-options -verbose");
    EXPECT_EQ(o.product, "TIDEWELL_CHARTS");
    EXPECT_EQ(o.version, "6.2");
    // The full parse takes the next word whole as the value, so the hyphen survives here although
    // FindInvalidOption splits the same text at it.
    EXPECT_EQ(o.login, "my-user");
    EXPECT_TRUE(o.autoConnect);
    EXPECT_TRUE(o.saveLoginInfo);
    EXPECT_EQ(o.overrides[9].host, "10.0.0.9");
    EXPECT_EQ(o.overrides[9].port, 60009);
    EXPECT_EQ(o.overrides[15].host, "10.0.0.15");
    // A host given alone leaves the port at 0.
    EXPECT_EQ(o.overrides[15].port, 0);
    // portGiven tells a port option that was present from one that was absent: "-dqport x" has no
    // usable number, so the port itself is 0 either way.
    EXPECT_TRUE(o.portGiven[16]);
    EXPECT_EQ(o.overrides[16].port, 0);
    // The hyphenated option names are names, not a name and stray parts.
    EXPECT_EQ(o.invalidTokens, (std::vector<std::string>{"Login", "Other"}));
    // A longer word that only starts like one is still split.
    EXPECT_EQ(ParseCommandLine("-password-stdinx").invalidTokens, (std::vector<std::string>{"password", "stdinx"}));

    // Without option names the second word is taken as the product and the fourth as the version.
    sCommandLineOptions positional = ParseCommandLine("1 TIDEWELL_WATCHLIST anything 6.2");
    EXPECT_EQ(positional.product, "TIDEWELL_WATCHLIST");
    EXPECT_EQ(positional.version, "6.2");

    sCommandLineOptions dangling = ParseCommandLine("-product");
    EXPECT_EQ(dangling.product, "");
    // A number too large for the port is held at the largest 32-bit value instead of wrapping
    // round.
    sCommandLineOptions huge = ParseCommandLine("-lcport 99999999999999");
    EXPECT_EQ(huge.overrides[3].port, INT32_MAX);
}

// Runs the application with a live login client but no real restart. The event and the login
// client must be up before the application is given the login thread.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(event.Create("TidewellAuthEvent"));
        ASSERT_TRUE(login.Start());
        app.SetLoginThread(&login.Thread(), [this](uint32_t m, uintptr_t w) { login.Post(m, w); });
        // Stands in for starting the program again: it records the arguments and reports success.
        app.m_restart = [this](const std::vector<std::string>& args) {
            restartArgs = args;
            return true;
        };
    }

    // Returns a temporary file rewound to its start, so that reading begins at the text; the
    // caller closes it.
    std::FILE* Input(const char* text)
    {
        std::FILE* f = std::tmpfile();
        std::fputs(text, f);
        std::rewind(f);
        return f;
    }

    // Members are destroyed in reverse order, so the application, which holds a pointer to the
    // login thread, goes before the client that owns it.
    CNamedEvent event;
    CLoginClient login;
    CTwconnectApp app;
    std::vector<std::string> restartArgs;
};

TEST_F(AppTest, PasswordFromStandardInputIsSavedProtected)
{
    std::FILE* in = Input("my secret\r\n");
    app.ReadPasswordFromStdin("-l demo -password-stdin", in);
    std::fclose(in);
    CStartupReg reg;
    std::vector<uint8_t> saved = reg.GetPassword();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(std::string(saved.begin(), saved.end()).find("my secret"), std::string::npos);
    CSecureText text;
    ASSERT_TRUE(UnprotectPassword(saved, text));
    // The line end, here "\r\n", is not part of the password, but the blank inside it is.
    EXPECT_EQ(text.view(), "my secret");
    EXPECT_TRUE(reg.GetSaveLoginPassword());

    // Refused characters are dropped silently; without the option nothing is read.
    CStartupReg().SetPassword({});
    in = Input("tab\there\n");
    // The password saved above has just been cleared, so an empty setting afterwards shows that
    // the one with a tab was not stored.
    app.ReadPasswordFromStdin("-password-stdin", in);
    std::fclose(in);
    EXPECT_TRUE(CStartupReg().GetPassword().empty());
}

// True means the old option was found and handled. Login and autoconnect reach the restarted
// program through the settings, not through its arguments.
TEST_F(AppTest, DeprecatedPasswordWarnsSavesAndRestartsWithoutIt)
{
    std::FILE* err = std::tmpfile();
    std::string line = "-l demo -password hunter2 -p APP -v 1.0 -a";
    EXPECT_TRUE(app.HandleDeprecatedPassword(line, {"-l", "demo", "-password", "hunter2", "-p", "APP", "-v", "1.0", "-a"},
                                             err));
    std::rewind(err);
    char buffer[512] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, err);
    std::fclose(err);
    std::string printed(buffer, n);
    // The printed text must equal the fixed warning exactly, so no part of the command line can
    // slip into it.
    EXPECT_EQ(printed, kDeprecatedPasswordWarning);
    EXPECT_EQ(printed.find("hunter2"), std::string::npos);
    EXPECT_EQ(restartArgs, (std::vector<std::string>{"-product", "APP", "-version", "1.0"}));
    CStartupReg reg;
    EXPECT_EQ(reg.GetLogin(), "demo");
    EXPECT_TRUE(reg.GetAutoConnect());
    CSecureText text;
    ASSERT_TRUE(UnprotectPassword(reg.GetPassword(), text));
    EXPECT_EQ(text.view(), "hunter2");

    EXPECT_FALSE(app.HandleDeprecatedPassword("-password-stdin -l x", {"-password-stdin", "-l", "x"}, nullptr));
}

// The two results read in opposite ways: true from HandleHelpOption ends the start, while true
// from CheckOptions lets it go on.
TEST_F(AppTest, HelpAndUnknownOptionsEndTheStart)
{
    std::FILE* out = std::tmpfile();
    EXPECT_TRUE(app.HandleHelpOption("-l x -?", out));
    EXPECT_GT(std::ftell(out), 1000);
    std::fclose(out);
    EXPECT_FALSE(app.HandleHelpOption("-l x", nullptr));
    EXPECT_FALSE(app.CheckOptions("-frobnicate", nullptr));
    EXPECT_TRUE(app.CheckOptions("-frobnicate -ignore-unknown-options", nullptr));
}

TEST_F(AppTest, CommandLineFeedsTheStoreAndTheOverrides)
{
    app.ProcessCommandLine("-product TIDEWELL_CHARTS -version 6.2 -login demo -a -lhhost 10.9.9.9 -lhport 7000 "
                           "-qshost 10.1.1.1");
    EXPECT_EQ(app.GetUserLogin(), "demo");
    EXPECT_EQ(CStartupReg().GetLogin(), "demo");
    // Autoconnect is taken only when a password is already saved; the same option succeeds at the
    // end of this test.
    EXPECT_FALSE(CStartupReg().GetAutoConnect()); // no password yet: ignored

    sServerAddress history = app.GetServerAddress(kServerHistory);
    EXPECT_EQ(history.host, "10.9.9.9");
    EXPECT_EQ(history.port, 7000);
    // A host without a port is no override.
    app.StoreServerAddress("10.2.2.2\r\n", 5009, kServerLevel1);
    // The line end stored with the host is trimmed, and the "-qshost" value without a port does
    // not displace the stored address.
    sServerAddress quote = app.GetServerAddress(kServerLevel1);
    EXPECT_EQ(quote.host, "10.2.2.2");
    EXPECT_EQ(quote.port, 5009);

    // The product and version from the command line arrive in the login store as one tab-separated
    // entry.
    auto list = AnswerAs<CAuthRequestGetProductList>(login.Thread().Store()->GetProductList(), kAuthGetProductList);
    EXPECT_EQ(list->m_text, "TIDEWELL_CHARTS\t6.2\t0");

    std::vector<uint8_t> block;
    ASSERT_TRUE(ProtectPassword("pw", block));
    EXPECT_TRUE(app.SaveProtectedPassword(block));
    EXPECT_TRUE(app.HasValidCredentials());
    // The login from the first command line still counts, so saving the password block completed
    // the credentials and "-a" now takes effect.
    app.ProcessCommandLine("-a -s");
    EXPECT_TRUE(CStartupReg().GetAutoConnect());
    EXPECT_TRUE(CStartupReg().GetSaveLoginPassword());
}

// An address stored for the login server is ignored, so its host stays empty, whereas the level 1
// address in the previous test was accepted.
TEST_F(AppTest, QuoteLinkCannotRedirectTheLoginServer)
{
    app.StoreServerAddress("203.0.113.66", 60001, kServerLogin);
    EXPECT_EQ(app.GetServerAddress(kServerLogin).host, "");
}

TEST_F(AppTest, LoginHostIsASettingWithALoopbackDefault)
{
    EXPECT_EQ(CTwconnectApp::GetLoginHost(), "127.0.0.1");
    // The fallback "x" does not come back, which shows that the call before it left the default in
    // the settings. The order of these two lines matters.
    EXPECT_EQ(ReadRegistryString("Software\\Korvex\\Tidewell\\Startup\\LoginHost", "x"), "127.0.0.1");
    WriteRegistryString("Software\\Korvex\\Tidewell\\Startup\\LoginHost", "login.example.test");
    EXPECT_EQ(CTwconnectApp::GetLoginHost(), "login.example.test");
    // An empty setting is treated like a missing one, so the loopback address returns.
    WriteRegistryString("Software\\Korvex\\Tidewell\\Startup\\LoginHost", "");
    EXPECT_EQ(CTwconnectApp::GetLoginHost(), "127.0.0.1");
}

// Without a login thread the getters answer with neutral values instead of failing, and
// SetUserLogin refuses.
TEST_F(AppTest, DefaultsWithoutALoginThread)
{
    CTwconnectApp bare;
    EXPECT_EQ(bare.GetSymbolLimit(), -1);
    EXPECT_EQ(bare.GetClientGreeting(), "");
    EXPECT_EQ(bare.GetServerLoginString(kServerHistory), "");
    EXPECT_FALSE(bare.SetUserLogin("demo"));
    EXPECT_EQ(CStartupReg().GetLogin(), ""); // nothing saved without the store's word
    EXPECT_EQ(bare.GetServerAddress(kServerLevel1).port, 0);
    // The fixture's application is alive as well, but Current() gives the one constructed later.
    EXPECT_EQ(CTwconnectApp::Current(), &bare);
}

} // namespace
