#pragma once

namespace laser {

// Settings of the depth-map relief renderer. Radii are pixels at a 1024-pixel working size;
// the renderer states and checks the accepted range of each field.
struct ReliefOptions {
    double strength = 1;
    double primary = 1;
    double secondary = 1;
    double detail = 1;
    double micro = 0.25;
    double imageDetail = 1.15;
    double fineDetail = 0.8;
    double microTexture = 0.35;
    double localContrast = 1.15;
    double noiseGate = 0.04;
    double compression = 0.6;
    double lightStrength = 0.3;
    double elevation = 35; // degrees
    double azimuth = 315; // degrees
    double gamma = 1;
    double depthBlack = 0;
    double depthWhite = 1;
    double primaryRadius = 32;
    double secondaryRadius = 8;
    double detailRadius = 2;
    double fineRadius = 0.75;
    double maskFeather = 1;
    double maskBlack = 0;
    double maskWhite = 1;
    double maskGamma = 1;
    bool invertDepth = false;
    bool whiteBackground = true;

    bool operator==(const ReliefOptions&) const = default;
};

} // namespace laser
