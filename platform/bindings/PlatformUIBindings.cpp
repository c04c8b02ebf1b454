/*
 * Lets scripts open dialogs, a web view, a mail composer and a text prompt through
 * PlatformUIService. Localized strings become UTF-8 on the way in, and text payloads become
 * lstring again on the way out. The request wrappers hand the service a completion from
 * Adaptor::request, and the adaptor later calls the script function with a code and a response.
 * For mail, the script first creates and fills a ShowComposeEmailParams and then passes it to
 * composeMail. The response does not say which kind of payload it holds, so a script picks the
 * accessor that fits its request.
 */
#include "platform/bindings/PlatformUIBindings.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/localization/lstring.h"
#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"

namespace platform::bindings {

namespace {

using engine::localization::lstring;
using ui::PlatformUIService;
using ui::ShowComposeEmailParams;
using Adaptor = LuaCallbackAdaptor<ui::PlatformUIResponse, ui::PlatformUIPayload>;
using Handle = Adaptor::CallbackHandle;
using Response = Adaptor::ResponseObject;
using Completion = Adaptor::ServiceCallback;

// Passed to getService as a template argument, which calls for a named array with static storage.
constexpr char kServiceKey[] = "platform_ui";

std::unique_ptr<Handle> ratings(PlatformUIService& service, const lstring& title, const lstring& message,
                                const lstring& accept, const lstring& decline,
                                const krlb::Function& callback) {
    // The strings are converted inside the lambda, which Adaptor::request runs at once. The
    // service thus gets the texts as they are at the time of the call, and the references captured
    // here are not used after the function returns.
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.showRatingsDialog(title.toUtf8String(), message.toUtf8String(), accept.toUtf8String(),
                                         decline.toUtf8String(), completion);
    });
}
std::unique_ptr<Handle> webView(PlatformUIService& service, const std::string& url, const std::string& script,
                                int orientation, const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        // url, script and orientation go on unchecked. orientation is expected to be a number from
        // the WebViewOrientation table.
        return service.showWebView(url, script, orientation, completion);
    });
}
std::unique_ptr<Handle> dialog(PlatformUIService& service, const lstring& title, const lstring& message,
                               const lstring& button, const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.showDialog(title.toUtf8String(), message.toUtf8String(), button.toUtf8String(),
                                  completion);
    });
}

// The table's values in its own order: an lstring gives its text, any other value an empty one.
std::vector<std::string> buttonTexts(const krlb::Table& table) {
    // One text is added per table entry, so the result is as long as the table has entries, with
    // empty strings holding the place of values that are not lstrings. Visiting an lstring "Yes",
    // the number 5 and an lstring "No" in that order gives "Yes", "", "No".
    std::vector<std::string> texts;
    lua_State* const L = table.state();
    // A Table without a Lua state has nothing to push or walk, so it counts as having no buttons.
    if (L == nullptr) {
        return texts;
    }
    table.push(L);
    // nil as the first key tells lua_next to start the traversal.
    lua_pushnil(L);
    // The table sits at -2 on each call because only the key lies above it. lua_next replaces that
    // key with the next key and its value, or pops it and pushes nothing at the end. The visiting
    // order is the one Lua chooses, which its manual leaves unspecified even for numeric keys.
    while (lua_next(L, -2) != 0) {
        texts.push_back(krlb::is<const lstring&>(L, -1) ? krlb::check<const lstring&>(L, -1).toUtf8String()
                                                        : std::string());
        // Pops the value alone. The key has to stay on top, since the next lua_next continues from
        // it.
        lua_pop(L, 1);
    }
    // Removes the table pushed before the loop. The last key is already gone, so the stack is back
    // at the height it had on entry.
    lua_pop(L, 1);
    return texts;
}

std::unique_ptr<Handle> prompt(PlatformUIService& service, const lstring& title, const lstring& message,
                               const krlb::Table& buttons, const krlb::Function& callback) {
    // Read before the request starts, so the walk over the Lua stack is finished by the time the
    // service is called. texts is a local, and the lambda can refer to it because it runs before
    // this function returns.
    const std::vector<std::string> texts = buttonTexts(buttons);
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.showPrompt(title.toUtf8String(), message.toUtf8String(), texts, completion);
    });
}
std::unique_ptr<Handle> composeMail(PlatformUIService& service, const ShowComposeEmailParams& params,
                                    const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        // Hands on the script's params object as filled so far, so subject, body and recipients
        // have to be set before this call.
        return service.showComposeMailDialog(params, completion);
    });
}
std::unique_ptr<Handle> textInput(PlatformUIService& service, const lstring& initial,
                                  const lstring& placeholder, const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        // The initial text comes first and the placeholder second. Both are lstrings, so the
        // compiler would not notice if they were swapped.
        return service.promptForTextInput(initial.toUtf8String(), placeholder.toUtf8String(), completion);
    });
}
std::unique_ptr<Handle> applicationUpdate(PlatformUIService& service, const lstring& title,
                                          const lstring& message, const lstring& button1,
                                          const lstring& button2, const lstring& button3,
                                          const krlb::Function& callback) {
    // The three button texts keep their order on the way to the service. They are separate
    // arguments, unlike the table that prompt takes.
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.promptForApplicationUpdate(title.toUtf8String(), message.toUtf8String(),
                                                  button1.toUtf8String(), button2.toUtf8String(),
                                                  button3.toUtf8String(), completion);
    });
}

std::unique_ptr<ShowComposeEmailParams> makeParams() {
    // Value-initialised, with ownership passing to the script through the unique_ptr.
    // krlb::factory makes this function the script's constructor.
    return std::make_unique<ShowComposeEmailParams>();
}
void setSubject(ShowComposeEmailParams& params, const lstring& subject) {
    // Stores the toUtf8 form, not the std::string from toUtf8String that the dialogs use. A second
    // assignment replaces the subject.
    params.m_subject = subject.toUtf8();
}
void setBody(ShowComposeEmailParams& params, const lstring& body) {
    params.m_body = body.toUtf8();
}
bool isHtml(const ShowComposeEmailParams& params) {
    return params.m_isHtml;
}
void setHtml(ShowComposeEmailParams& params, bool html) {
    params.m_isHtml = html;
}
void addRecipient(ShowComposeEmailParams& params, const std::string& address) {
    // Appends without checking the address or looking for duplicates: two calls with the same
    // address leave two entries. The CC and BCC variants work the same way on their own lists.
    params.m_to.push_back(address);
}
void addCCRecipient(ShowComposeEmailParams& params, const std::string& address) {
    params.m_cc.push_back(address);
}
void addBCCRecipient(ShowComposeEmailParams& params, const std::string& address) {
    params.m_bcc.push_back(address);
}

// Goes through the byte vector's iterators, so the length comes from the encoded bytes and not
// from a terminating zero.
std::string utf8(const str::EncodedString& text) {
    const std::vector<std::uint8_t> bytes = text.getBytes(str::encodingUtf8);
    return {bytes.begin(), bytes.end()};
}

// Each accessor answers a payload of another alternative with its neutral value.
bool getBool(const Response& /*response*/) {
    return false;
}
std::unique_ptr<lstring> getLString(const Response& response) {
    const auto* const text = std::get_if<str::EncodedString>(&response.value);
    // A null pointer marks the absence of text, which lets a script tell it from an empty text.
    // getLocalizedString gives an empty lstring in both cases.
    return text != nullptr ? std::make_unique<lstring>(lstring::fromUtf8(utf8(*text))) : nullptr;
}
float getInt(const Response& response) {
    const auto* const number = std::get_if<int>(&response.value);
    // -1 stands for a payload that is not an int, and a payload of -1 reads the same. The float
    // result is exact for magnitudes up to 16777216.
    return static_cast<float>(number != nullptr ? *number : -1);
}
std::unique_ptr<lstring> getLocalizedString(const Response& response) {
    const auto* const text = std::get_if<str::EncodedString>(&response.value);
    // Gives an lstring in either case, so a script can use the result without a nil check.
    return std::make_unique<lstring>(text != nullptr ? lstring::fromUtf8(utf8(*text))
                                                     : lstring::fromUtf8(""));
}
float getMailComposeResult(const Response& response) {
    // MailComposeResult is an alternative of its own, separate from int: a mail result read with
    // getInt gives -1, and an int payload read here gives 0.
    const auto* const result = std::get_if<ui::MailComposeResult>(&response.value);
    return static_cast<float>(result != nullptr ? *result : 0);
}

}  // namespace

ui::PlatformUIService* getPlatformUIService() {
    // Asks the service manager on each call, so scripts get null until a service is present under
    // the key.
    return getService<PlatformUIService, kServiceKey>();
}

void registerPlatformUIBindings(lua_State* L) {
    const krlb::Scope globals(krlb::globals(L));
    // The wrappers appear under the names of the service's own members. They exist because a
    // script passes a function and lstrings where the service takes a completion and UTF-8 text.
    krlb::defineClass<PlatformUIService>(globals, "PlatformUIService")
        .defStatic<&getPlatformUIService>("get")
        .method<&ratings>("showRatingsDialog")
        .method<&webView>("showWebView")
        .method<&dialog>("showDialog")
        .method<&prompt>("showPrompt")
        .method<&composeMail>("showComposeMailDialog")
        .method<&textInput>("promptForTextInput")
        .method<&applicationUpdate>("promptForApplicationUpdate");
    // Kept in a variable so that the accessors can be added at the end of this function. The
    // handle class is already complete here, with getHandle and cancel.
    auto response = bindRequestClasses<ui::PlatformUIResponse, ui::PlatformUIPayload>(L, "PlatformUIHandle",
                                                                                      "PlatformUIResponse");
    // Names for the code a callback receives as its second argument. That code, and not the
    // accessors' fallback values, tells a script whether its request succeeded.
    bindEnumTable(
        L, "UIResponseCode",
        {{"UIResponseCode_Success", ui::UIResponseCode_Success},
         {"UIResponseCode_RatingsDialogNotConfigured", ui::UIResponseCode_RatingsDialogNotConfigured},
         {"UIResponseCode_RatingsDialogExpired", ui::UIResponseCode_RatingsDialogExpired},
         {"UIResponseCode_MailNotConfigured", ui::UIResponseCode_MailNotConfigured},
         {"UIResponseCode_TextInputCancelled", ui::UIResponseCode_TextInputCancelled},
         {"UIResponseCode_RatingsDialogNo", ui::UIResponseCode_RatingsDialogNo},
         {"UIResponseCode_NoImplementation", ui::UIResponseCode_NoImplementation},
         {"UIResponseCode_InternalError", ui::UIResponseCode_InternalError}});
    bindEnumTable(L, "WebViewOrientation",
                  {{"WebViewOrientation_Portrait", ui::WebViewOrientation_Portrait},
                   {"WebViewOrientation_Landscape", ui::WebViewOrientation_Landscape},
                   {"WebViewOrientation_Any", ui::WebViewOrientation_Any}});
    // Numbers to compare with what getMailComposeResult returns.
    bindEnumTable(L, "MailComposeResult",
                  {{"MailComposeResult_Cancelled", ui::MailComposeResult_Cancelled},
                   {"MailComposeResult_Saved", ui::MailComposeResult_Saved},
                   {"MailComposeResult_Sent", ui::MailComposeResult_Sent},
                   {"MailComposeResult_Failed", ui::MailComposeResult_Failed}});
    // subject and body are bound with setters alone, so no getter for them is registered here,
    // while isHtml can be both read and written. Recipients can be added but not listed or removed
    // through these bindings.
    krlb::defineClass<ShowComposeEmailParams>(globals, "ShowComposeEmailParams")
        .constructor(krlb::factory<&makeParams>)
        .setter("subject", krlb::wrap<&setSubject>)
        .setter("body", krlb::wrap<&setBody>)
        .property<&isHtml, &setHtml>("isHtml")
        .method<&addRecipient>("addRecipient")
        .method<&addCCRecipient>("addCCRecipient")
        .method<&addBCCRecipient>("addBCCRecipient");
    // Adds the accessors to the response class defined above. getLString and getLocalizedString
    // read the same alternative and differ in what they give when it is missing.
    response.method<&getBool>("getBool")
        .method<&getLString>("getLString")
        .method<&getInt>("getInt")
        .method<&getLocalizedString>("getLocalizedString")
        .method<&getMailComposeResult>("getMailComposeResult");
}

}  // namespace platform::bindings
