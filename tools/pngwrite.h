// Frames as PNG files, through Qt's image writer.
#pragma once

#include <string>

class MemoryRegion;

// Upright (the surface's bottom row last), 8-bit surfaces with SharedPalette.
bool WriteSurfacePng(const MemoryRegion& surface, const std::string& path);
