/*
 * Checks what scripts receive from dialogs and tweets when configuration settings give the answers
 * in place of a user. Each run writes one configuration, starts the child process with a script
 * and compares the codes and response fields it prints. One long script opens seven kinds of
 * dialog and is used with several settings. Callbacks wait for pump(), so the scripts make their
 * requests first, keep the handles and print afterwards. One test also searches the child's whole
 * output for the line that describes each dialog.
 */
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "platform/bindings/PlatformUIBindings.h"
#include "platform/bindings/TwitterBindings.h"
#include "tests/platform/bindings/PlatformScriptRun.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

// Delivers the results of the dialogs and of the tweets, as their result pumps would.
int pump(lua_State* /*L*/) {
    // Either service may be missing from the configuration; its getter then gives null and its
    // part is skipped.
    if (auto* const dialogs = platform::bindings::getPlatformUIService()) {
        dialogs->getCallbackCollection().dispatchAll();
    }
    if (auto* const tweets = platform::bindings::getTwitterService()) {
        tweets->getCallbackCollection().dispatchAll();
    }
    return 0;
}

TEST(PlatformUIScriptRun, DISABLED_Run) {
    PlatformChildHooks hooks;
    hooks.pump = &pump;
    // The two response entries read the global `responses`, which the script must fill before
    // calling hostile(). The handle entries make a new request each time they are called.
    hooks.hostile = {
        {"PlatformUIService", "function() return PlatformUIService.get() end", ""},
        {"PlatformUIHandle",
         "function() return PlatformUIService.get():showDialog(lstring('t'), lstring('m'), lstring('b'), "
         "function() end) end",
         ""},
        {"ShowComposeEmailParams", "function() return ShowComposeEmailParams() end", ""},
        {"PlatformUIResponse", "function() return responses[1] end", ""},
        {"TwitterService", "function() return TwitterService.get() end", ""},
        {"TwitterHandle", "function() return TwitterService.get():tweet(lstring('t'), function() end) end",
         ""},
        {"TwitterResponse", "function() return responses[2] end", ""},
    };
    // With fewer than 25 members reached, hostile() does not answer "none", so a table that
    // shrinks unnoticed fails the test.
    hooks.hostileMembers = 25;
    runPlatformScriptChild(hooks);
}

const char* const kChild = "PlatformUIScriptRun.DISABLED_Run";

// The argument is pasted in as the value of "params", so it must be a complete JSON object, "{}"
// when there are no settings.
std::string configuration(const std::string& dialogParams) {
    return R"({"services": [{"id": "platform_ui", "active": true, "dependencies": [], "params": )" +
           dialogParams + R"(}, {"id": "twitter", "active": true, "dependencies": [], "params": {}}]})";
}

// Each dialog once; every completion recorded as "name:code:getInt:getLString:getMailComposeResult".
const char* const kEveryDialog = R"(
local ui = PlatformUIService.get()
local l = lstring.format
local calls = {}
local function cb(name) return function(h, code, r)
    local s = r:getLString()
    calls[#calls + 1] = table.concat({name, code, r:getInt(), s and text(s) or 'nil', r:getMailComposeResult(),
                                     tostring(r:getBool()), text(r:getLocalizedString())}, ':')
end end
local mail = ShowComposeEmailParams()
mail.subject = l('Hi "you"')
mail.body = l('body')
out(mail.isHtml)
mail.isHtml = 0
out(mail.isHtml, (pcall(function() return mail.subject end)))
mail:addRecipient('a@x')
mail:addRecipient('b@x')
mail:addCCRecipient('c@x')
mail:addBCCRecipient(42)
local handles = {
    ui:showRatingsDialog(l('Rate'), l('us'), l('Yes'), l('No'), cb('ratings')),
    ui:showWebView('http://x', '', WebViewOrientation.WebViewOrientation_Any, cb('web')),
    ui:showDialog(l('T'), l('M\27[2J'), l('OK'), cb('alert')),
    ui:showPrompt(l('T'), l('M'), {l('one'), 'plain', l('three')}, cb('prompt')),
    ui:showComposeMailDialog(mail, cb('mail')),
    ui:promptForTextInput(l('start'), l('hint'), cb('input')),
    ui:promptForApplicationUpdate(l('New'), l('version'), l('Now'), l('Later'), l(''), cb('update')),
}
local cancelled = ui:showDialog(l('T'), l('M'), l('OK'), function() calls[#calls + 1] = 'never' end)
cancelled:cancel()
out(#handles, cancelled:getHandle())
pump()
for _, call in ipairs(calls) do out(call) end
)";

class PlatformUIBindingsTest : public ::testing::Test {
protected:
    // The configuration goes to the same path each time, so a test can call this repeatedly with
    // other settings.
    std::string run(const std::string& dialogParams, const std::string& script, std::string* output = nullptr,
                    bool hostile = false) {
        (void)dir.write("bundle/serviceconfigs/ui.json", configuration(dialogParams));
        return runPlatformScript(dir.path(), kChild, script, hostile, output);
    }

    TempDir dir;
};

TEST_F(PlatformUIBindingsTest, WithoutSettingsEveryDialogAnswersItsRefusal) {
    std::string output;
    // The message flag starts false, and assigning 0 makes it true, since 0 counts as true in Lua.
    // The following false comes from pcall(): the subject can be set but not read. "7 0" is the
    // number of kept handles and the id of the cancelled one, whose 'never' is absent. Each record
    // then ends with two fields more than the list above the script names, getBool() and
    // getLocalizedString(). So "ratings:1:-1::0:false:" is code 1, number -1, an empty text, mail
    // result 0, false and another empty text.
    EXPECT_EQ(run("{}", kEveryDialog, &output),
              "false|true false|7 0|ratings:1:-1::0:false:|web:0:-1::0:false:|alert:0:0:nil:0:false:|"
              "prompt:0:0:nil:0:false:|mail:4:-1:nil:0:false:|input:5:-1::0:false:|update:9:-1::0:false:");
    // What the dialogs show is on standard output, the script's control bytes escaped.
    EXPECT_NE(output.find("platform_ui: alert \"T\" \"M\\x1b[2J\" [\"OK\"] -> button 0\n"), std::string::npos)
        << output;
    // The second label is a plain Lua string and not an lstring. It arrives as an empty text but
    // keeps its place, so the button numbers after it do not shift.
    EXPECT_NE(output.find("platform_ui: prompt \"T\" \"M\" [\"one\" \"\" \"three\"] -> button 0\n"),
              std::string::npos)
        << output;
    // The recipient 42 was given as a number and is shown as text. The quotes inside the subject
    // are escaped, and "(html)" follows from the flag set with 0.
    EXPECT_NE(
        output.find(
            "platform_ui: mail to [\"a@x\" \"b@x\"] cc [\"c@x\"] bcc [\"42\"] subject \"Hi \\\"you\\\"\" "
            "(html) -> this device cannot send mail\n"),
        std::string::npos)
        << output;
    EXPECT_NE(output.find("platform_ui: update prompt \"New\" \"version\" [\"Now\" \"Later\"] -> not shown"),
              std::string::npos)
        << output;
}

TEST_F(PlatformUIBindingsTest, TheSettingsAnswerTheDialogs) {
    // The prompt has three buttons, so a setting of 2 is taken as it is, 7 is brought down to 2
    // and -3 up to 0. An empty "text_input" is an answer with code 0, while leaving the setting
    // out gives code 5. The mail settings sent, saved and failed all complete with code 0 and
    // differ in the mail result, 2, 1 and 3. The web view, alert and update prompt answer alike in
    // all three cases.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"ratings": "accept", "prompt_button": 2, "mail": "sent", "text_input": "typed"})",
         "ratings:0:-1::0:false:|web:0:-1::0:false:|alert:0:0:nil:0:false:|prompt:0:2:nil:0:false:|"
         "mail:0:-1:nil:2:false:|input:0:-1:typed:0:false:typed|update:9:-1::0:false:"},
        {R"({"ratings": "decline", "prompt_button": 7, "mail": "saved", "text_input": ""})",
         "ratings:3:-1::0:false:|web:0:-1::0:false:|alert:0:0:nil:0:false:|prompt:0:2:nil:0:false:|"
         "mail:0:-1:nil:1:false:|input:0:-1::0:false:|update:9:-1::0:false:"},
        {R"({"ratings": "expired", "prompt_button": -3, "mail": "failed"})",
         "ratings:2:-1::0:false:|web:0:-1::0:false:|alert:0:0:nil:0:false:|prompt:0:0:nil:0:false:|"
         "mail:0:-1:nil:3:false:|input:5:-1::0:false:|update:9:-1::0:false:"},
    };
    for (const auto& [params, expected] : cases) {
        // The prefix is what the script prints before it pumps, which does not depend on the
        // settings.
        EXPECT_EQ(run(params, kEveryDialog), std::string("false|true false|7 0|") + expected) << params;
    }
}

TEST_F(PlatformUIBindingsTest, ATweetAnswersThatTheDeviceCannotTweet) {
    // `h` is declared before the assignment so that the callback refers to this local and not to a
    // global of the same name. It holds the handle by the time pump() runs the callback, hence
    // "4:true". The request gets a valid id although canTweet() is false; the refusal comes later
    // as code 4. The 2 in the first line is only the value of the internal error constant.
    EXPECT_EQ(run("{}", R"(
local tw = TwitterService.get()
local got = {}
local h
h = tw:tweet(lstring('hello'), function(handle, code, r) got[#got + 1] = code .. ':' .. tostring(rawequal(handle, h)) end)
local c = tw:tweet(lstring('never'), function() got[#got + 1] = 'never' end)
c:cancel()
out(tw:canTweet(), h:getHandle() > 0, c:getHandle(), TwitterResponseCode.TwitterResponseCode_ErrorInternal)
pump()
out(table.concat(got, ' '))
)"),
              "false true 0 2|4:true");
}

TEST_F(PlatformUIBindingsTest, WithoutTheServicesGetAnswersNil) {
    (void)dir.write("bundle/serviceconfigs/ui.json", R"({"services": []})");
    // The script is run without the fixture's run(), which would write the two services back into
    // the configuration.
    EXPECT_EQ(runPlatformScript(dir.path(), kChild, "out(PlatformUIService.get(), TwitterService.get())"),
              "nil nil");
}

TEST_F(PlatformUIBindingsTest, TheHostileValueTableCrashesNothing) {
    // Both handles stay in `keep`, as a collected handle gets no completion and its response would
    // stay nil. The null argument skips `output` to reach the hostile flag.
    EXPECT_EQ(run("{}", R"(
responses = {}
local keep = {
    PlatformUIService.get():showDialog(lstring('t'), lstring('m'), lstring('b'), function(h, c, r) responses[1] = r end),
    TwitterService.get():tweet(lstring('t'), function(h, c, r) responses[2] = r end)}
pump()
out(hostile())
)",
                  nullptr, true),
              "none");
}

}  // namespace
}  // namespace kr::test
