/*
 * Tests two USB device choices. isLikelyLaser guesses from a device's product and manufacturer
 * names. USBDiscovery::automaticDevice picks a device from the current list, taking a previous
 * list into account when there is one. The cases spell out which name matches and which list
 * changes lead to a choice.
 */
#include "LaserCore/Link/USBDiscovery.hpp"

#include <gtest/gtest.h>

using namespace laser;

namespace {

// Builds a device with no serial field. registryID defaults to 1, so two devices built from the
// same values compare equal unless that ID is changed.
USBDevice device(std::string path, std::optional<std::string> product, std::optional<std::string> manufacturer,
    std::optional<int> vendorID = std::nullopt, std::optional<int> productID = std::nullopt, std::uint64_t registryID = 1)
{
    return {std::move(path), std::move(product), std::move(manufacturer), vendorID, productID, std::nullopt, registryID};
}

} // namespace

TEST(USBDiscoveryTest, LaserGuess)
{
    struct Case {
        USBDevice device;
        bool laser;
    };
    // Product and manufacturer are joined and lower-cased before matching. "Longer" plus "Ray"
    // gives "longer ray", while "LongerRay" does not match. Cyrillic spellings and bare vendor and
    // product ids never make a device a laser.
    const Case cases[] = {
        {device("/dev/ttyUSB0", "USB Serial", "Generic"), false},
        {device("/dev/ttyUSB0", "My LASER box", std::nullopt), true},
        {device("/dev/ttyUSB0", "USB Serial", "SCULPFUN"), true},
        {device("/dev/ttyUSB0", std::nullopt, "SCULPFUN"), true},
        {device("/dev/ttyACM0", "Longer", "Ray"), true}, // the joined names read "longer ray"
        {device("/dev/ttyACM0", "ATOMSTACK A5", std::nullopt), true},
        {device("/dev/ttyACM0", "Ortur Master", std::nullopt), true},
        {device("/dev/ttyACM0", "Aufero", std::nullopt), true},
        {device("/dev/ttyACM0", "Engraver", std::nullopt), true},
        {device("/dev/ttyACM0", "LongerRay", std::nullopt), false},
        {device("/dev/ttyACM0", "Лазер", std::nullopt), false},
        {device("/dev/ttyACM0", "ATOMSTAC\u212A", std::nullopt), true}, // the Kelvin sign's lower case is "k"
        // Lower case keeps the long s and the ligature; only case folding would read "laser", "atomstack".
        {device("/dev/ttyACM0", "LAſER", std::nullopt), false},
        {device("/dev/ttyACM0", "ATOMﬆACK", std::nullopt), false},
        {device("/dev/ttyACM0", std::nullopt, std::nullopt, 0x1a86, 0x7523), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.device.isLikelyLaser(), c.laser) << c.device.product.value_or("-") << " / " << c.device.manufacturer.value_or("-");
}

TEST(USBDiscoveryTest, AutomaticChoice)
{
    const USBDevice laser = device("/dev/ttyUSB0", "Laser Engraver", std::nullopt, 0x1a86, 0x7523);
    const USBDevice otherLaser = device("/dev/ttyUSB1", "USB Serial", "Ortur", 0x0483, 0x5740);
    const USBDevice adapter = device("/dev/ttyUSB2", "USB Serial", "Generic", 0x1a86, 0x7523);
    const USBDevice arduino = device("/dev/ttyACM0", "Arduino Uno", "Arduino", 0x2341, 0x0043);
    const USBDevice bare = device("/dev/ttyACM1", std::nullopt, std::nullopt);
    // Differs from adapter only in registryID, so it no longer equals the device in the previous
    // list.
    USBDevice replugged = adapter;
    replugged.registryID = 2;
    using List = std::vector<USBDevice>;
    struct Case {
        const char* name;
        List devices;
        std::optional<List> previous;
        std::optional<USBDevice> choice;
    };
    // A single likely laser is chosen whether or not it was listed before, and two likely lasers
    // give no choice even when only one is new. With no likely laser, a choice needs a previous
    // list and exactly one new device that has ids. With no previous list, nothing is picked.
    const Case cases[] = {
        {"the only likely laser", {adapter, laser}, std::nullopt, laser},
        {"the only likely laser, known before", {laser, adapter}, List{laser}, laser},
        {"two likely lasers", {laser, otherLaser}, std::nullopt, std::nullopt},
        {"two likely lasers, one new", {laser, otherLaser}, List{laser}, std::nullopt},
        {"first poll without lasers", {adapter}, std::nullopt, std::nullopt},
        {"one new device with ids", {adapter, arduino}, List{adapter}, arduino},
        {"new device without ids", {adapter, bare}, List{adapter}, std::nullopt},
        {"two new devices", {adapter, arduino}, List{}, std::nullopt},
        {"nothing new", {adapter, arduino}, List{arduino, adapter}, std::nullopt},
        {"plugged in again", {replugged}, List{adapter}, replugged},
        {"nothing attached", {}, List{adapter}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(USBDiscovery::automaticDevice(c.devices, c.previous), c.choice) << c.name;
}
