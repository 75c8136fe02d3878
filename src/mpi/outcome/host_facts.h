// What the report says about the build and the processor.
#pragma once

#include <string>

// The compiler and its version, for example "g++ 12.2.0".
std::string compilerName();

// The processor's model name as it reports it, or "unknown".
std::string processorModel();
