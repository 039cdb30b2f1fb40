/*
 * Moves values between the settings records and the controls of two modal dialogs. setupWindow()
 * fills the controls and makes those of locked keys read-only; ok() checks the text, stores it and
 * closes the dialog, or returns early with the dialog still open when a check fails. The run
 * functions write the settings file only after IDOK. The first dialog is driven by tables that
 * pair control ids with keys and settings, while the network dialog names its controls one by one.
 */
#include "ui/setup_dialogs.h"

#include <QDialog>
#include <QShortcut>
#include <vector>

#include "core/settings.h"
#include "platform/win/message_box.h"
#include "resources/command_ids.h"

namespace {

// Ties one edit control to its settings key and to the string it edits; value points into the
// global settings, so storing through it changes them directly.
struct SetupField {
    int id;
    const char *key;
    std::string *value;
    size_t limit;
    const char *label;  // for the checks' messages
};

// The ids skip 111, the read-only check box, and 115 to 123, the three groups of security buttons.
std::vector<SetupField> setupFields()
{
    return {
        {101, "nntp-host", &settings.nntpHost, 79, "News Host Name"},
        {102, "smtp-host", &settings.smtpHost, 79, "Mail Host Name"},
        {103, "user", &settings.user, 80, "E-Mail Address"},
        {104, "site", &settings.site, 80, "E-Mail Address"},
        {105, "fullname", &settings.fullname, 80, "Full name"},
        {106, "organization", &settings.organization, 80, "Organization"},
        {107, "signame", &settings.signame, 80, "Signature file name"},
        {108, "pop-host", &settings.popHost, 79, "POP Host name"},
        {109, "pop-username", &settings.popUsername, 80, "POP Username"},
        {110, "pop-password", &settings.popPassword, 80, "Password"},
        {112, "nntp-username", &settings.nntpUsername, 80, "NNTP Username"},
        {113, "nntp-password", &settings.nntpPassword, 80, "Password"},
        {114, "time-zone", &settings.timeZone, 80, "Time Zone"},
        {124, "smtp-username", &settings.smtpUsername, 80, "SMTP Username"},
        {125, "smtp-password", &settings.smtpPassword, 80, "Password"},
        {126, "tls-ca-file", &settings.tlsCaFile, 255, "TLS CA file"},
    };
}

// A server's security choice: three radio buttons, plain, TLS and STARTTLS, from `firstId` on.
struct SecurityChoice {
    int firstId;
    const char *key;
    TlsMode *mode;
};

std::vector<SecurityChoice> securityChoices()
{
    return {
        {115, "nntp-tls", &settings.nntpTls},
        {118, "smtp-tls", &settings.smtpTls},
        {121, "pop-tls", &settings.popTls},
    };
}

// The order matches the radio buttons: button firstId + i stands for choiceModes[i], so for
// smtp-tls 118 is plain, 119 TLS and 120 STARTTLS.
constexpr TlsMode choiceModes[] = {TlsMode::plain, TlsMode::tls, TlsMode::starttls};

constexpr int popReadonlyBox = 111;
constexpr size_t editTextMax = 256;

// These ids hold for the setup dialog only; the network dialog uses the same numbers for other
// fields.
bool isHostField(int id) { return id == 101 || id == 102 || id == 108; }

// An empty string is refused, which lets the callers convert the text without std::stol or
// std::stoi throwing for lack of digits.
bool allDigits(const std::string &s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A field's text refused: the message, then the focus back in that field, the dialog open.
void refuse(Dialog &d, int id, const std::string &message, const char *caption)
{
    messageBox(&d, message, caption, MB_OK | MB_ICONEXCLAMATION);
    d.focusControl(id);
}

// F1 asks for help as in the frame's windows: the command goes on to the frame, which opens the
// topic named like the dialog.
void helpOnF1(Dialog &d)
{
    // The shortcut is a child of the QDialog and its lambda keeps a reference to d, so d must last
    // as long as that QDialog can deliver the key.
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), d.dialog());
    QObject::connect(key, &QShortcut::activated, [&d] { dispatchCommand(&d, cmHelpIndex); });
}

} // namespace

std::string hostFieldProblem(const std::string &text, const std::string &label)
{
    // Text without a colon is taken as it is, even when empty; otherwise everything after the
    // first colon must be the port.
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return {};
    std::string port = text.substr(colon + 1);
    // The digit and length tests come first, so std::stol sees one to five digits and cannot
    // overflow. "news:119" passes, "news:" fails on the empty port and "news:70000" on the range.
    if (allDigits(port) && port.size() <= 5 && std::stol(port) >= 1 && std::stol(port) <= 65535)
        return {};
    return "The port after the colon in " + label + " must be a number from 1 to 65535.";
}

std::string addressFieldProblem(const std::string &text)
{
    std::string lower = lowerCase(text);
    if (lower == "bootp" || lower == "rarp")
        return {};
    std::vector<std::string> parts;
    size_t start = 0;
    // Each dot ends a part, so n dots give n + 1 parts and empty ones are kept: "10.0..1" gives
    // "10", "0", "" and "1", and the empty part is refused below.
    while (true) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    bool ok = parts.size() == 4;
    // Once ok is false the && chain stops before std::stoi, so only texts of one to three digits
    // are converted.
    for (const std::string &p : parts)
        ok = ok && allDigits(p) && p.size() <= 3 && std::stoi(p) <= 255;
    if (ok)
        return {};
    return "The IP address must be bootp, rarp or four numbers from 0 to 255 with dots between them, "
           "such as 192.168.1.20.";
}

SetupDialog::SetupDialog(Window *parent) : Dialog(parent, "SETUP_DLG") {}

void SetupDialog::setupWindow()
{
    helpOnF1(*this);
    for (const SetupField &f : setupFields()) {
        setControlText(f.id, *f.value);
        setControlReadOnly(f.id, isKeyLocked(f.key));
    }
    setControlChecked(popReadonlyBox, settings.popReadonly != 0);
    // Exactly the button whose mode equals the stored one is checked.
    for (const SecurityChoice &c : securityChoices()) {
        for (int i = 0; i < 3; ++i) {
            setControlChecked(c.firstId + i, *c.mode == choiceModes[i]);
            // A locked choice is shown and cannot be changed.
            setControlReadOnly(c.firstId + i, isKeyLocked(c.key));
        }
    }
}

void SetupDialog::ok()
{
    // Two passes: every host field is checked before the first value is stored, so a refusal
    // leaves the settings untouched. Locked fields are not checked, since the user could not
    // correct them.
    const std::vector<SetupField> fields = setupFields();
    for (const SetupField &f : fields) {
        if (!isHostField(f.id) || isKeyLocked(f.key))
            continue;
        std::string problem = hostFieldProblem(cutText(controlText(f.id), editTextMax), f.label);
        if (!problem.empty()) {
            refuse(*this, f.id, problem, "Norvane Setup");
            return;
        }
    }
    // Exactly as typed: the file reader's blank removal and lower-casing do not apply here.
    for (const SetupField &f : fields)
        if (!isKeyLocked(f.key))
            *f.value = cutText(cutText(controlText(f.id), editTextMax), f.limit);
    settings.popReadonly = controlChecked(popReadonlyBox) ? 1 : 0;
    // A locked choice never enters the inner loop and keeps its mode; so does a choice with no
    // button checked.
    for (const SecurityChoice &c : securityChoices())
        for (int i = 0; i < 3 && !isKeyLocked(c.key); ++i)
            if (controlChecked(c.firstId + i))
                *c.mode = choiceModes[i];
    closeDialog(IDOK);
}

NetworkSetupDialog::NetworkSetupDialog(Window *parent) : Dialog(parent, "NET_PKT") {}

void NetworkSetupDialog::setupWindow()
{
    helpOnF1(*this);
    setControlText(101, netSettings.myip);
    setControlText(102, dottedText(netSettings.netmask));
    setControlText(103, dottedText(netSettings.gateway));
    setControlText(104, dottedText(netSettings.nameServer));
    setControlText(105, dottedText(netSettings.timeServer));
    setControlText(106, netSettings.domain);
    // The keys are in the order of controls 101 to 106, because the loop finds the control from
    // the index: keys[3], "dns-host", locks control 104.
    const char *keys[] = {"myip", "netmask", "mygateway", "dns-host", "time-host", "domain"};
    for (int i = 0; i < 6; ++i)
        setControlReadOnly(101 + i, isKeyLocked(keys[i]));
    setControlText(107, hexByte(netSettings.vector));
    setControlText(108, decimalText(netSettings.mtu));
    setControlText(109, decimalText(netSettings.rwin));
    setControlText(110, decimalText(netSettings.mss));
}

namespace {
// The field's text as a whole number (anything else is 0), clamped into lo..hi.
uint16_t clampedField(const std::string &text, long lo, long hi)
{
    // Text that is not a number becomes 0 and so ends at lo: for the MTU field, 60 to 1500, "abc"
    // gives 60 and "9000" gives 1500.
    long long v = wholeInteger(text, -2147483647LL, 2147483647LL);
    return static_cast<uint16_t>(v < lo ? lo : v > hi ? hi : v);
}
} // namespace

void NetworkSetupDialog::ok()
{
    // The only check that can refuse comes before any store, so a refused address leaves all
    // network values as they were. A locked address is neither checked nor stored.
    if (!isKeyLocked("myip")) {
        std::string problem = addressFieldProblem(controlText(101));
        if (!problem.empty()) {
            refuse(*this, 101, problem, "Network Configuration");
            return;
        }
        netSettings.myip = cutText(controlText(101), 40);
    }
    if (!isKeyLocked("netmask"))
        netSettings.netmask = parseDotted(controlText(102));
    if (!isKeyLocked("mygateway"))
        netSettings.gateway = parseDotted(controlText(103));
    netSettings.vector = vectorFromHex(controlText(107));
    netSettings.mtu = clampedField(controlText(108), 60, 1500);
    netSettings.rwin = clampedField(controlText(109), 20, 4096);
    netSettings.mss = clampedField(controlText(110), 20, 1460);
    // Keeps mss at least 40 below mtu: with an mtu of 576, an mss of 1460 is lowered to 536. The
    // smallest mtu, 60, still leaves 20, the lower bound of mss, so the subtraction cannot go
    // negative.
    if (netSettings.mss > netSettings.mtu - 40)
        netSettings.mss = static_cast<uint16_t>(netSettings.mtu - 40);
    messageBox(this, "You may need to restart Norvane for the network setup to take effect", "Net setup",
               MB_OK | MB_ICONINFORMATION);
    if (!isKeyLocked("dns-host"))
        netSettings.nameServer = parseDotted(controlText(104));
    if (!isKeyLocked("time-host"))
        netSettings.timeServer = parseDotted(controlText(105));
    if (!isKeyLocked("domain"))
        netSettings.domain = cutText(controlText(106), 255);
    // Closing comes last because the fields above are still read from the controls after the
    // message box returns.
    closeDialog(IDOK);
}

void runSetupDialog(Window *parent)
{
    SetupDialog d(parent);
    if (d.execute() == IDOK)
        saveSettingsFile(settingsPath);
}

void runNetworkSetupDialog(Window *parent)
{
    NetworkSetupDialog d(parent);
    if (d.execute() == IDOK)
        saveSettingsFile(settingsPath);
}
