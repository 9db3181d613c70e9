#pragma once

// Marks what the device library exports by name: the device classes and the types the layers
// above build and read through them. Everything else in the library is compiled hidden.
#define DEVICE_EXPORT __attribute__((visibility("default")))
