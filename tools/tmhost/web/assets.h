// The console's page, built into the bench host (tools/tmhost/web/page, embedded by embed.cmake).
#pragma once

#include <cstddef>
#include <vector>

namespace tmhost {

struct WebAsset {
    const char* path; // "/index.html", "/console.js", ...
    const char* type;
    const unsigned char* data;
    size_t size;
};

const std::vector<WebAsset>& webAssets();

} // namespace tmhost
