#pragma once
// The service "platform_ui": the platform's dialogs. Texts are UTF-8. Each dialog is a request whose
// completion carries a code of UIResponseCode (or of the update prompt's own, 6 to 8) and a payload:
// a text, a mail composer's result or a button index.

#include <string>
#include <variant>
#include <vector>

#include "platform/services/core/AsyncService.h"
#include "platform/str/EncodedString.h"

namespace platform::ui {

enum MailComposeResult : int {
    MailComposeResult_Cancelled = 0,
    MailComposeResult_Saved = 1,
    MailComposeResult_Sent = 2,
    MailComposeResult_Failed = 3,
};

enum UIResponseCode : int {
    UIResponseCode_Success = 0,
    UIResponseCode_RatingsDialogNotConfigured = 1,
    UIResponseCode_RatingsDialogExpired = 2,
    UIResponseCode_RatingsDialogNo = 3,
    UIResponseCode_MailNotConfigured = 4,
    UIResponseCode_TextInputCancelled = 5,
    UIResponseCode_InternalError = 9,
    UIResponseCode_NoImplementation = 10,
};

enum WebViewOrientation : int {
    WebViewOrientation_Portrait = 0,
    WebViewOrientation_Landscape = 1,
    WebViewOrientation_Any = 2,
};

using PlatformUIPayload = std::variant<str::EncodedString, MailComposeResult, int>;

// Names the script class of the service's results.
struct PlatformUIResponse {};

struct ShowComposeEmailParams {
    std::vector<std::string> m_to;
    std::vector<std::string> m_cc;
    std::vector<std::string> m_bcc;
    str::EncodedString m_subject;
    str::EncodedString m_body;
    std::string m_attachmentMimeType;
    std::string m_attachmentFileName;
    std::vector<unsigned char> m_attachmentData;
    bool m_isHtml = false;
};

class PlatformUIService : public services::AsyncService<PlatformUIPayload> {
public:
    ~PlatformUIService() override;

    static constexpr const char* kServiceName = "platform_ui";

    // 0 accepted, 3 declined, 1 no rating address configured, 2 not shown any more, 9 the dialog
    // could not be made; an empty text.
    [[nodiscard]] virtual Future showRatingsDialog(const std::string& title, const std::string& message,
                                                   const std::string& acceptText,
                                                   const std::string& declineText) = 0;
    // The script runs once the page has loaded (none when empty); 0 and an empty text when the view
    // closes.
    [[nodiscard]] virtual Future showWebView(const std::string& url, const std::string& script,
                                             int orientation) = 0;
    // 0 and the pressed button's index.
    [[nodiscard]] virtual Future showDialog(const std::string& title, const std::string& message,
                                            const std::string& buttonText) = 0;
    [[nodiscard]] virtual Future showPrompt(const std::string& title, const std::string& message,
                                            const std::vector<std::string>& buttons) = 0;
    // 0 and the composer's result, or 4 when the device cannot send mail.
    [[nodiscard]] virtual Future showComposeMailDialog(const ShowComposeEmailParams& params) = 0;
    // 0 and the entered text, or 5 and an empty text when cancelled.
    [[nodiscard]] virtual Future promptForTextInput(const std::string& initialText,
                                                    const std::string& placeholderText) = 0;
    // 0, 6, 7 or 8 as the backend's version information and the user decide; 9 without a backend.
    // The third button shows only when its text is not empty.
    [[nodiscard]] virtual Future promptForApplicationUpdate(const std::string& title,
                                                            const std::string& message,
                                                            const std::string& button1,
                                                            const std::string& button2,
                                                            const std::string& button3) = 0;

    unsigned showRatingsDialog(const std::string& title, const std::string& message,
                               const std::string& acceptText, const std::string& declineText,
                               const Callback& callback) {
        return add(showRatingsDialog(title, message, acceptText, declineText), callback);
    }
    unsigned showWebView(const std::string& url, const std::string& script, int orientation,
                         const Callback& callback) {
        return add(showWebView(url, script, orientation), callback);
    }
    unsigned showDialog(const std::string& title, const std::string& message, const std::string& buttonText,
                        const Callback& callback) {
        return add(showDialog(title, message, buttonText), callback);
    }
    unsigned showPrompt(const std::string& title, const std::string& message,
                        const std::vector<std::string>& buttons, const Callback& callback) {
        return add(showPrompt(title, message, buttons), callback);
    }
    unsigned showComposeMailDialog(const ShowComposeEmailParams& params, const Callback& callback) {
        return add(showComposeMailDialog(params), callback);
    }
    unsigned promptForTextInput(const std::string& initialText, const std::string& placeholderText,
                                const Callback& callback) {
        return add(promptForTextInput(initialText, placeholderText), callback);
    }
    unsigned promptForApplicationUpdate(const std::string& title, const std::string& message,
                                        const std::string& button1, const std::string& button2,
                                        const std::string& button3, const Callback& callback) {
        return add(promptForApplicationUpdate(title, message, button1, button2, button3), callback);
    }

private:
    unsigned add(const Future& future, const Callback& callback) {
        return getCallbackDispatch().addCallback(future, callback);
    }
};

}  // namespace platform::ui
