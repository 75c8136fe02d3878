/*
 * Reads a whole file as raw bytes; one that cannot be opened gives an empty string.
 */
#include <fstream>
#include <sstream>

#include "child_process.h"

namespace testing_support {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace testing_support
