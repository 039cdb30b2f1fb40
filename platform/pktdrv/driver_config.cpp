/*
 * Turns a configuration string into running frame drivers, each tied to one interrupt vector. The
 * string is cut into items; an item passes through vector choice, option parsing, construction and
 * start before its handler is installed and the driver enters the shared list. That list owns the
 * drivers, and lookup and unloading work from it. An item that fails adds a line to the error text
 * and does not stop the items after it.
 */
#include "platform/pktdrv/driver_config.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/dos/interrupt_table.h"
#include "platform/pktdrv/slirp_backend.h"
#include "platform/pktdrv/tap_backend.h"
#include "platform/pktdrv/test_backend.h"

namespace {
struct Loaded {
    uint8_t vector;
    // Owning by pointer keeps the driver's address stable when the list grows; installHandler was
    // given that address.
    std::unique_ptr<FrameBackend> driver;
};
std::vector<Loaded> &loaded()
{
    static std::vector<Loaded> v;
    return v;
}

bool vectorUsed(uint8_t v)
{
    for (auto &l : loaded())
        if (l.vector == v)
            return true;
    // A vector that is not in our list but has a handler in the interrupt table also counts as
    // taken.
    return readVector(v) != nullptr;
}

std::unique_ptr<FrameBackend> makeDriver(const std::string &kind, const std::string &device, std::string &error)
{
    if (kind == "slirp")
        return std::make_unique<SlirpBackend>();
    if (kind == "tap" || kind == "tun") {
        if (device.empty()) {
            error = kind + ": no device name";
            return nullptr;
        }
        return std::make_unique<TapBackend>(device, kind == "tun");
    }
    if (kind == "test")
        return std::make_unique<TestBackend>(1);
    if (kind == "test6")
        return std::make_unique<TestBackend>(6);
    error = kind + ": unknown packet driver";
    return nullptr;
}

void loadOne(const std::string &item, std::string &errors)
{
    std::string entry = item;
    uint8_t vector = 0;
    if (auto at = entry.find('@'); at != std::string::npos) {
        // Base 16 takes both "0x61" and "61". Text that is no number gives 0, which the range
        // check refuses.
        unsigned long v = std::strtoul(entry.c_str() + at + 1, nullptr, 16);
        entry.resize(at);
        if (v < 0x60 || v > 0x7F) {
            errors += item + ": vector outside 0x60..0x7F\n";
            return;
        }
        vector = static_cast<uint8_t>(v);
    } else {
        // Zero lies outside the range, so it can mean "none yet": the loop stops at the first free
        // vector and leaves 0 when all 32 are taken.
        for (unsigned v = 0x60; v <= 0x7F && !vector; ++v)
            if (!vectorUsed(static_cast<uint8_t>(v)))
                vector = static_cast<uint8_t>(v);
    }
    if (!vector || vectorUsed(vector)) {
        errors += item + ": vector in use\n";
        return;
    }
    std::vector<std::string> options;
    size_t comma;
    // Options come off the end before the colon is looked for. In "slirp,mac=02:00:00:77:00:05"
    // the first colon belongs to the address and would otherwise split the kind.
    while ((comma = entry.rfind(',')) != std::string::npos) {
        options.push_back(entry.substr(comma + 1));
        entry.resize(comma);
    }
    std::string kind = entry, device;
    if (auto colon = entry.find(':'); colon != std::string::npos) {
        kind = entry.substr(0, colon);
        device = entry.substr(colon + 1);
    }
    std::string error;
    auto driver = makeDriver(kind, device, error);
    if (!driver) {
        errors += item + ": " + error + "\n";
        return;
    }
    for (auto &o : options) {
        uint8_t mac[6];
        if (o.rfind("mac=", 0) == 0 && parseHardwareAddress(o.substr(4), mac)) {
            driver->setHardwareAddress(mac);
        } else {
            errors += item + ": unknown option " + o + "\n";
            return;
        }
    }
    // The address is set before start. Until the push below the local pointer owns the driver, so
    // an early return destroys it.
    if (!driver->start(error)) {
        errors += item + ": " + error + "\n";
        return;
    }
    uint8_t code[32];
    size_t n = winpktEntry(code);
    installHandler(vector, code, n, driver.get());
    loaded().push_back({vector, std::move(driver)});
}
} // namespace

void loadPacketDrivers(std::string &errors)
{
    const char *v = std::getenv("NORVANE_PKTDRV");
    loadPacketDrivers(v && *v ? v : "slirp@0x60", errors);
}

void loadPacketDrivers(const std::string &configuration, std::string &errors)
{
    // If every driver failed the first time the list is still empty, and another call tries again.
    if (!loaded().empty())
        return;
    size_t i = 0;
    while (i < configuration.size()) {
        size_t j = configuration.find_first_of(" \t;", i);
        if (j == std::string::npos)
            j = configuration.size();
        // Adjacent separators give an empty piece, which is skipped.
        if (j > i)
            loadOne(configuration.substr(i, j - i), errors);
        i = j + 1;
    }
}

void unloadPacketDrivers()
{
    for (auto &l : loaded()) {
        // The handler goes before its driver stops, and the driver is destroyed only by clear().
        removeHandler(l.vector);
        l.driver->stop();
    }
    loaded().clear();
}

FrameBackend *loadedDriver(uint8_t vector)
{
    for (auto &l : loaded())
        if (l.vector == vector)
            return l.driver.get();
    return nullptr;
}

// dynamic_cast of null is null, so a vector without a driver gives false.
bool isSlirpDriver(uint8_t vector) { return dynamic_cast<SlirpBackend *>(loadedDriver(vector)) != nullptr; }
