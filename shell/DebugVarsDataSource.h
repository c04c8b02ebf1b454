#pragma once
// The logic of the debug-variables screen, without a screen (Linux has none to show it on): sections
// of rows for named actions and bool, int and float variables, the text each row shows, what an edit
// writes back, the viewer's refresh from the engine's providers, and the footer with the version texts
// and the device's network address.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {
class DeviceInfo;
}  // namespace engine

namespace shell {

// A variable's value: bool, int or float, in that order.
using DebugValue = std::variant<bool, int, float>;

struct ActionVar {
    std::string name;
    std::function<void()> callback;
};

struct ValueVar {
    std::string name;
    std::function<DebugValue()> getter;
    std::function<void(const DebugValue&)> setter;
};

class DebugVarsRow {
public:
    explicit DebugVarsRow(std::string name) : m_name(std::move(name)) {}
    DebugVarsRow(const DebugVarsRow&) = delete;
    DebugVarsRow& operator=(const DebugVarsRow&) = delete;
    virtual ~DebugVarsRow();

    [[nodiscard]] const std::string& name() const { return m_name; }
    // Runs the row when it is chosen; true when that should close the screen (an action ran).
    virtual bool trigger() { return false; }

private:
    std::string m_name;
};

class ActionVarRow final : public DebugVarsRow {
public:
    explicit ActionVarRow(const ActionVar& var) : DebugVarsRow(var.name), m_callback(var.callback) {}
    bool trigger() override;

private:
    std::function<void()> m_callback;
};

class ValueVarRow final : public DebugVarsRow {
public:
    enum class Kind { Bool, Int, Float };

    explicit ValueVarRow(const ValueVar& var)
        : DebugVarsRow(var.name), m_getter(var.getter), m_setter(var.setter) {}

    // The cell's kind ("ValueVarRow-bool", "-i32", "-f32") and text ("%d", "%f"; "1"/"0" for a switch)
    // from the current value.
    [[nodiscard]] Kind kind() const;
    [[nodiscard]] std::string cellIdentifier() const;
    [[nodiscard]] std::string text() const;

    // Writes an edit and answers what the field or switch then shows: the value the variable took
    // (0 or off when it is no longer of the edited kind). Text reads as C's atoi and atof do, so text
    // that is not a number writes 0.
    bool switchChanged(bool on);
    std::string intEditingFinished(const std::string& text);
    std::string floatEditingFinished(const std::string& text);

private:
    std::function<DebugValue()> m_getter;
    std::function<void(const DebugValue&)> m_setter;
};

struct DebugVarsSection {
    std::string title;
    std::vector<std::unique_ptr<DebugVarsRow>> rows;
};

class DebugVarsDataSource {
public:
    DebugVarsSection& addSection();
    [[nodiscard]] std::size_t numberOfSections() const { return m_sections.size(); }
    // 0 for a section that does not exist.
    [[nodiscard]] std::size_t numberOfRows(std::size_t section) const;
    [[nodiscard]] const std::vector<DebugVarsSection>& sections() const { return m_sections; }
    // The viewer's refresh: one empty section titled "DebugVarsProvider" per provider, nothing for none.
    void refresh(std::size_t providers);
    // Chooses a row; true when the screen should close. A row that does not exist does nothing.
    bool selectRow(std::size_t section, std::size_t row);

private:
    std::vector<DebugVarsSection> m_sections;
};

// The dotted IPv4 address of the interface (the last when it has several); "<unknown IP address>"
// when it has none or the interfaces cannot be read.
[[nodiscard]] std::string getIPAddress(const std::string& interfaceName = "en0");
// The footer: "Version: <application.full_version>\n\n" when the device knows it,
// "<application.detailed_version_info>\n" when it knows that, then "IP Address: <address>\n".
[[nodiscard]] std::string debugVarsFooter(const engine::DeviceInfo& device, const std::string& address);

}  // namespace shell
