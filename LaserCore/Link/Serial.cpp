/*
 * Lists USB serial ports and describes their USB devices. ports reads a folder's entries and keeps
 * the names that start with ttyUSB or ttyACM, sorted by name. devices asks libudev for every
 * tty-subsystem device and keeps those whose device node is one of ports(). It fills each kept
 * device with a registry id, the inode of its sysfs folder, and with USB ids and strings found by
 * walking up its parents. Each udev object is held in a UdevPointer, so it is released when its
 * scope ends.
 */
#include "LaserCore/Link/Serial.hpp"

#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <set>
#include <system_error>

namespace laser {

namespace {

// Only names beginning with one of these prefixes are listed; other tty names such as ttyS0 are
// not.
constexpr std::string_view portPrefixes[] = {"ttyUSB", "ttyACM"};

// The serial port itself and up to 15 ancestors are searched for the USB device.
constexpr int maxRegistryLevels = 16;

// One deleter, overloaded for the three udev object types, lets a single alias template hold each
// of them.
struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

template<class T>
using UdevPointer = std::unique_ptr<T, UdevDeleter>;

// A missing attribute gives nullopt, which stays distinct from an empty value.
std::optional<std::string> attribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// sysfs writes USB ids as hexadecimal text without prefix ("1a86").
std::optional<int> hexadecimalID(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    if (!value)
        return std::nullopt;
    const std::string_view text(value);
    int number = 0;
    // Base 16 without prefix: "0x1a" stops at the "x" and is rejected by the end check.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

// The inode of the port's sysfs folder: kernfs gives every new node a new number, so the
// value stays while the device is attached and changes when it is plugged in again.
std::uint64_t registryID(udev_device* device)
{
    const char* path = udev_device_get_syspath(device);
    struct stat status { };
    // 0 stands for no id when the syspath is absent or stat fails.
    if (!path || stat(path, &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_ino);
}

void attachUSBData(udev_device* port, USBDevice& result)
{
    udev_device* entry = port;
    // Level 0 is the port itself; the first node with both idVendor and idProduct is taken as the
    // USB device and its strings are read from it. If none turns up within 16 levels, the USB
    // fields stay as USBDevice leaves them.
    for (int level = 0; level < maxRegistryLevels && entry; ++level) {
        const auto vendorID = hexadecimalID(entry, "idVendor");
        const auto productID = hexadecimalID(entry, "idProduct");
        if (vendorID && productID) {
            result.vendorID = vendorID;
            result.productID = productID;
            result.product = attribute(entry, "product");
            result.manufacturer = attribute(entry, "manufacturer");
            result.serialNumber = attribute(entry, "serial");
            return;
        }
        // Parents belong to the child and are released with it.
        entry = udev_device_get_parent(entry);
    }
}

} // namespace

std::vector<std::string> Serial::ports()
{
    return ports("/dev");
}

std::vector<std::string> Serial::ports(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms keep an unreadable folder from throwing; an error during the listing
    // also gives an empty list, never a partial one.
    std::filesystem::directory_iterator entries(directory, error);
    if (error)
        return {};
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        for (std::string_view prefix : portPrefixes) {
            if (name.starts_with(prefix)) {
                names.push_back(std::move(name));
                break;
            }
        }
    }
    if (error)
        return {};
    // Names are sorted before the folder is joined, so ttyACM0 precedes ttyUSB0; the order is
    // lexical, so ttyUSB10 precedes ttyUSB2.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back((directory / name).string());
    return paths;
}

std::vector<USBDevice> Serial::devices()
{
    const UdevPointer<udev> context(udev_new());
    // Any udev failure up to the scan gives an empty list.
    if (!context)
        return {};
    const UdevPointer<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0
        || udev_enumerate_scan_devices(enumeration.get()) < 0)
        return {};

    // Filtering by ports() limits the result to ttyUSB and ttyACM nodes that exist in /dev now.
    const std::vector<std::string> paths = ports();
    const std::set<std::string> known(paths.begin(), paths.end());
    std::vector<USBDevice> devices;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get()))
    {
        // Each port object lives for one iteration, and the parents read by attachUSBData go with
        // it; attribute copies every string first, so nothing read from them outlives the
        // iteration.
        const UdevPointer<udev_device> port(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!port)
            continue;
        const char* node = udev_device_get_devnode(port.get());
        if (!node || !known.contains(node))
            continue;
        USBDevice device;
        device.path = node;
        device.registryID = registryID(port.get());
        attachUSBData(port.get(), device);
        devices.push_back(std::move(device));
    }
    // stable_sort keeps enumeration order among equal paths.
    std::stable_sort(devices.begin(), devices.end(),
        [](const USBDevice& a, const USBDevice& b) { return a.path < b.path; });
    return devices;
}

} // namespace laser
