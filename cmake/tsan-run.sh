#!/bin/sh
# Runs a ThreadSanitizer test with address-space randomisation off where the system allows it: the
# sanitizer's fixed memory layout does not fit every kernel's randomised mappings.
arch=$(uname -m)
if setarch "$arch" -R true 2>/dev/null; then
    exec setarch "$arch" -R "$@"
fi
exec "$@"
