#include "platform/platform.h"
#include "relaxbench/console/runtime_env.h"

bool envFlagSet(const char* name) {
    const char* value = platform::environmentValue(name);
    if (value == nullptr || *value == '\0') return false;
    const char first = value[0];
    if (first == 't' || first == 'T' || first == 'y' || first == 'Y') return true;
    // Digits only, and not all zeros: a nonzero value however long it is.
    bool nonzero = false;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        nonzero = nonzero || *c != '0';
    }
    return nonzero;
}
