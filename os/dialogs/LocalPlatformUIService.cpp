/*
 * Answers dialog requests without opening a window: each is printed as a line on standard output
 * and completed at once with an answer fixed beforehand. The registration ties the UI service's
 * name to createService, which reads those answers from the service's JSON parameters. A request
 * method then builds its line, prints it through show and returns the future from complete. show
 * escapes nothing itself, so text from a script must go through quoted first.
 */
#include "os/dialogs/LocalPlatformUIService.h"

#include <cstdio>
#include <memory>

#include "platform/serialization/JsonObject.h"
#include "platform/services/core/ServiceRegistry.h"

namespace os::dialogs {

namespace {

namespace services = platform::services;
namespace ui = platform::ui;

// params may be null; DialogAnswers::read then gives the default answers.
std::unique_ptr<services::Service> createService(const services::ServiceMap& /*services*/,
                                                 services::FacetMap& /*facets*/,
                                                 const platform::serialization::JsonObject* params) {
    return std::make_unique<LocalPlatformUIService>(DialogAnswers::read(params));
}

// Nothing else here refers to this object: constructing it during static initialisation is what
// makes the factory known.
const services::ServiceFactoryRegistration kRegistration(ui::PlatformUIService::kServiceName, &createService);

// A script's text in double quotes, control bytes and quotes escaped, so that no text can drive the
// terminal.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes above 0x7f would be negative and pass for control
        // bytes; as unsigned values they are printed unchanged.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so that a literal \x0a in the text (printed as \\x0a)
        // differs from an escaped line end (\x0a).
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            // Room for four characters, such as \x1b, and the terminating null.
            char escape[5];
            (void)std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void show(const std::string& line) {
    std::printf("platform_ui: %s\n", line.c_str());
    // Output to a pipe or file is fully buffered, so without the flush a line could appear long
    // after its request.
    std::fflush(stdout);
}

// These words are also the accepted values of the "mail" parameter, since DialogAnswers::read
// compares against them; changing one changes the configuration format.
const char* mailName(ui::MailComposeResult result) {
    switch (result) {
        case ui::MailComposeResult_Saved:
            return "saved";
        case ui::MailComposeResult_Sent:
            return "sent";
        case ui::MailComposeResult_Failed:
            return "failed";
        default:
            return "cancelled";
    }
}

std::string list(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        // quoted returns at least the two quotes, so out is empty only before the first item, even
        // when that item's text is empty.
        out += (out.empty() ? "" : " ") + quoted(text);
    }
    return "[" + out + "]";
}

}  // namespace

DialogAnswers DialogAnswers::read(const platform::serialization::JsonObject* params) {
    DialogAnswers answers;
    if (params == nullptr) {
        return answers;
    }
    std::string word;
    // An unknown word leaves the field unset, which gives the same answer as a missing parameter.
    // word is reused below, but only after a getString that succeeded.
    if (params->getString("ratings", word)) {
        if (word == "accept") {
            answers.ratings = ui::UIResponseCode_Success;
        } else if (word == "decline") {
            answers.ratings = ui::UIResponseCode_RatingsDialogNo;
        } else if (word == "expired") {
            answers.ratings = ui::UIResponseCode_RatingsDialogExpired;
        }
    }
    (void)params->getInt("prompt_button", answers.promptButton);
    if (params->getString("mail", word)) {
        // Looping over the results reuses mailName as the table of words instead of keeping a
        // second one; a word that matches none leaves mail unset.
        for (const ui::MailComposeResult result :
             {ui::MailComposeResult_Cancelled, ui::MailComposeResult_Saved, ui::MailComposeResult_Sent,
              ui::MailComposeResult_Failed}) {
            if (word == mailName(result)) {
                answers.mail = result;
            }
        }
    }
    if (params->getString("text_input", word)) {
        // Set even to an empty text: promptForTextInput then succeeds with that empty text,
        // whereas an unset field means the user cancelled.
        answers.textInput = word;
    }
    return answers;
}

LocalPlatformUIService::Future LocalPlatformUIService::complete(int code,
                                                                const ui::PlatformUIPayload& payload) {
    // The result is set under the new id before the future is handed out, so no request stays
    // pending and callers must cope with an answer that is there at once.
    auto [id, future] = getFutureDispatch().createFuture();
    (void)getFutureDispatch().setResult(id, code, payload);
    return future;
}

LocalPlatformUIService::Future LocalPlatformUIService::showRatingsDialog(const std::string& title,
                                                                         const std::string& message,
                                                                         const std::string& acceptText,
                                                                         const std::string& declineText) {
    // Without a configured answer the dialog counts as not configured, which differs from the user
    // declining it.
    const int code = m_answers.ratings.value_or(ui::UIResponseCode_RatingsDialogNotConfigured);
    show("ratings " + quoted(title) + " " + quoted(message) + " " + list({acceptText, declineText}) + " -> " +
         std::to_string(code));
    return complete(code, platform::str::EncodedString());
}

LocalPlatformUIService::Future LocalPlatformUIService::showWebView(const std::string& url,
                                                                   const std::string& script,
                                                                   int orientation) {
    // The page is not loaded and the script is not run; both are only printed, and the view is
    // reported as closed straight away.
    show("web view " + quoted(url) + " script " + quoted(script) + " orientation " +
         std::to_string(orientation) + " -> closed");
    return complete(ui::UIResponseCode_Success, platform::str::EncodedString());
}

LocalPlatformUIService::Future LocalPlatformUIService::showDialog(const std::string& title,
                                                                  const std::string& message,
                                                                  const std::string& buttonText) {
    show("alert " + quoted(title) + " " + quoted(message) + " " + list({buttonText}) + " -> button 0");
    // The payload is the index of the pressed button, and the only button has index 0.
    return complete(ui::UIResponseCode_Success, 0);
}

LocalPlatformUIService::Future LocalPlatformUIService::showPrompt(const std::string& title,
                                                                  const std::string& message,
                                                                  const std::vector<std::string>& buttons) {
    int button = m_answers.promptButton;
    const int last = static_cast<int>(buttons.size()) - 1;
    // The upper limit comes before the lower one because last is -1 for an empty list, which the
    // next line lifts to 0. With three buttons, a configured 5 becomes 2 and a configured -4
    // becomes 0.
    button = button > last ? last : button;
    button = button < 0 ? 0 : button;
    show("prompt " + quoted(title) + " " + quoted(message) + " " + list(buttons) + " -> button " +
         std::to_string(button));
    return complete(ui::UIResponseCode_Success, button);
}

LocalPlatformUIService::Future LocalPlatformUIService::showComposeMailDialog(
    const ui::ShowComposeEmailParams& params) {
    // The subject is an encoded string, so it is turned into UTF-8 bytes before quoted can escape
    // it.
    const std::vector<std::uint8_t> subject = params.m_subject.getBytes(platform::str::encodingUtf8);
    const std::string mail = "mail to " + list(params.m_to) + " cc " + list(params.m_cc) + " bcc " +
                             list(params.m_bcc) + " subject " +
                             quoted(std::string(subject.begin(), subject.end())) +
                             (params.m_isHtml ? " (html)" : "");
    // An unset answer stands for a device without mail. The code tells it from a mail the user
    // cancelled: both carry the Cancelled payload, but a cancelled mail comes with Success.
    if (!m_answers.mail) {
        show(mail + " -> this device cannot send mail");
        return complete(ui::UIResponseCode_MailNotConfigured, ui::MailComposeResult_Cancelled);
    }
    show(mail + " -> " + mailName(*m_answers.mail));
    return complete(ui::UIResponseCode_Success, *m_answers.mail);
}

LocalPlatformUIService::Future LocalPlatformUIService::promptForTextInput(
    const std::string& initialText, const std::string& placeholderText) {
    const std::string prompt =
        "text input " + quoted(initialText) + " placeholder " + quoted(placeholderText);
    // Cancelling is told by the code, as the empty payload could also be a text the user entered.
    if (!m_answers.textInput) {
        show(prompt + " -> cancelled");
        return complete(ui::UIResponseCode_TextInputCancelled, platform::str::EncodedString());
    }
    show(prompt + " -> " + quoted(*m_answers.textInput));
    return complete(ui::UIResponseCode_Success, platform::str::EncodedString(*m_answers.textInput));
}

LocalPlatformUIService::Future LocalPlatformUIService::promptForApplicationUpdate(
    const std::string& title, const std::string& message, const std::string& button1,
    const std::string& button2, const std::string& button3) {
    std::vector<std::string> buttons{button1, button2};
    // The third button is optional, and an empty text means there is none.
    if (!button3.empty()) {
        buttons.push_back(button3);
    }
    show("update prompt " + quoted(title) + " " + quoted(message) + " " + list(buttons) +
         " -> not shown: no backend service knows the versions");
    // No configured answer affects this prompt: it ends with InternalError and an empty payload,
    // so a caller learns of no chosen button.
    return complete(ui::UIResponseCode_InternalError, platform::str::EncodedString());
}

}  // namespace os::dialogs
