/*
 * Shared helpers for the panel tests. approveUSB scripts the test link with a single USB device
 * and a controller report, then inspects and approves the store. squareRaster and rasterLayer
 * build a small test image and a layer that carries it.
 */
#include "PanelTesting.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Link/GRBLRun.hpp"

#include <chrono>

using namespace std::chrono_literals;

namespace kestrune::test {

void approveUSB(ScriptedStore& bench)
{
    laser::USBDevice device;
    device.path = "/dev/ttyUSB0";
    bench.link->setDevices({device});
    laser::ControllerReport report;
    report.version = "[VER:1.1h.20190825:]";
    report.settings = {{110, 6000}, {111, 6000}, {130, 400}, {131, 400}};
    bench.link->setUSBReport(report);
    bench.store.refreshPorts(); // the only device is preselected
    bench.store.inspect();
    // Inspection finishes in the background. Approval waits until inspecting() turns false or
    // eventually times out.
    ASSERT_TRUE(eventually([&] { return !bench.store.inspecting(); }));
    bench.store.approveDevice();
    ASSERT_TRUE(bench.store.machineReady()) << bench.store.inspectionMessage().toStdString();
}

// For 16 × 16, rows and columns 4 through 11 (from 16/4 up to but excluding 16·3/4 = 12) are set
// to 20. That makes 64 dark pixels, and the rest stay 255.
laser::Raster squareRaster(std::int64_t columns, std::int64_t rows)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns * rows), 255);
    for (std::int64_t row = rows / 4; row < rows * 3 / 4; ++row) {
        for (std::int64_t column = columns / 4; column < columns * 3 / 4; ++column)
            pixels[static_cast<std::size_t>(row * columns + column)] = 20;
    }
    return laser::Raster{columns, rows, std::move(pixels)};
}

laser::Layer rasterLayer(std::int64_t columns, std::int64_t rows)
{
    return laser::Layer("Фото", 20, 20, {}, squareRaster(columns, rows));
}

} // namespace kestrune::test
