#pragma once
// The service "platform_ui" of this build. It has no window to put a dialog in: each dialog is printed
// on standard output ("platform_ui: " and what it shows) and answered as the service's settings say,
// at the next result pass.
//
// Service parameters (each optional):
//   "ratings": "accept", "decline" or "expired"; without it no rating address is configured (1).
//   "prompt_button": the button a prompt's user presses (0 by default; held to the buttons there are).
//   "mail": "sent", "saved", "cancelled" or "failed"; without it the device cannot send mail (4).
//   "text_input": the text the user enters; without it the input is cancelled (5).
// An alert's one button is pressed, a web view closes at once, and the update prompt answers 9: this
// build has no backend service to know the versions from.

#include <optional>
#include <string>

#include "platform/ui/PlatformUIService.h"

namespace platform::serialization {
class JsonObject;
}

namespace os::dialogs {

struct DialogAnswers {
    // 0, 2 or 3 for accept, expired and decline; none when not configured.
    std::optional<int> ratings;
    int promptButton = 0;
    std::optional<platform::ui::MailComposeResult> mail;
    std::optional<std::string> textInput;

    // What the parameters say; values of the wrong kind or unknown words count as absent.
    [[nodiscard]] static DialogAnswers read(const platform::serialization::JsonObject* params);
};

class LocalPlatformUIService final : public platform::ui::PlatformUIService {
public:
    using PlatformUIService::promptForApplicationUpdate;
    using PlatformUIService::promptForTextInput;
    using PlatformUIService::showComposeMailDialog;
    using PlatformUIService::showDialog;
    using PlatformUIService::showPrompt;
    using PlatformUIService::showRatingsDialog;
    using PlatformUIService::showWebView;

    explicit LocalPlatformUIService(DialogAnswers answers) : m_answers(std::move(answers)) {}

    [[nodiscard]] Future showRatingsDialog(const std::string& title, const std::string& message,
                                           const std::string& acceptText,
                                           const std::string& declineText) override;
    [[nodiscard]] Future showWebView(const std::string& url, const std::string& script,
                                     int orientation) override;
    [[nodiscard]] Future showDialog(const std::string& title, const std::string& message,
                                    const std::string& buttonText) override;
    [[nodiscard]] Future showPrompt(const std::string& title, const std::string& message,
                                    const std::vector<std::string>& buttons) override;
    [[nodiscard]] Future showComposeMailDialog(const platform::ui::ShowComposeEmailParams& params) override;
    [[nodiscard]] Future promptForTextInput(const std::string& initialText,
                                            const std::string& placeholderText) override;
    [[nodiscard]] Future promptForApplicationUpdate(const std::string& title, const std::string& message,
                                                    const std::string& button1, const std::string& button2,
                                                    const std::string& button3) override;

private:
    [[nodiscard]] Future complete(int code, const platform::ui::PlatformUIPayload& payload);

    DialogAnswers m_answers;
};

}  // namespace os::dialogs
