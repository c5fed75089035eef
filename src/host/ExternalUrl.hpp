#pragma once

#include <string>

// The one gate for addresses handed to the user's browser: only plain web pages may leave the game.
// True when `url` has the scheme http or https (any letter case), "://" and a non-empty host, and holds only
// characters a URL may carry (no control characters, spaces, NUL, quotes, backticks, pipes, angle brackets,
// backslashes or braces) and does not start with '-' (so no launcher can read it as an option).
// Bytes of 0x80 and above are kept: they are the UTF-8 of addresses written with non-Latin text.
bool isAllowedExternalUrl(const std::string& url);

// The store page of a store id: `storeAddress` followed by the id with every byte outside
// [A-Za-z0-9._~-] percent-encoded.
std::string storePageUrl(const std::string& storeAddress, const std::string& storeId);
