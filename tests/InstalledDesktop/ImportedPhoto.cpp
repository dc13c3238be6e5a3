// Imports a photograph as the installed studio does, through the image decoder's helper beside this
// program: run from the installed programs' folder, it finds the helper the package installed.
// Prints "columns rows" of the layer's raster; a failure's text goes to the error output.

#include "LaserCore/Artwork/ImageDecoder.hpp"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    try {
        const laser::ImageDecoder decoder(laser::ImageDecoder::besideThisProgram());
        const laser::Layer layer = decoder.image(argv[1]);
        std::cout << layer.raster->columns << ' ' << layer.raster->rows << '\n';
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
