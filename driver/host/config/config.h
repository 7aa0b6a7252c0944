// Readers of the configuration tree's text properties, and the text forms of a Tma (a << 24 | b << 16 | c).
#pragma once

#include <stdint.h>

char ktGetChar(void* node, const char* key, char fallback);
int ktGetFlag(void* node, const char* key, int fallback);
uint32_t ktGetNumber(void* node, const char* key, uint32_t fallback);
// A number property's text as ktGetNumber reads it: $ and hex, 0x and hex, or decimal, the first that
// reads; fallback when none does. `taken`: the characters read, 0 for the fallback.
uint32_t ktNumberOf(const char* text, uint32_t fallback, int* taken = nullptr);
uint32_t ktGetTma(const char* text);     // "a:b:c", 0 when refused
uint32_t ktGetTmaBase(const char* text); // "a:b", 0 when refused

// Reads a property of at most maxChars characters into buffer (maxChars + 1 bytes); an absent property
// leaves the empty text. Returns whether the property exists.
bool ktGetText(void* node, const char* key, char* buffer, int maxChars);

// Reads an unsigned number by the readers' grammar; returns the characters taken, 0 when none.
int ktScanNumber(const char* text, int base, uint32_t* value);

// Reads up to `count` decimal numbers separated by ':' as a scanf "%u:%u:%u" would (every number by the
// readers' grammar, every ':' exact); returns how many were read.
int ktScanParts(const char* text, uint32_t* parts, int count);
