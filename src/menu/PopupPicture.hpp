#pragma once

#include <string>

namespace engine {
class Node;
}

// The picture of a service-driven popup: the picture cached under `cacheName`. When the cache holds no
// picture the game can show under that name (a failed or refused download, a file it cannot show, a name the
// cache does not take) the popup still works: an empty stand-in of `fallbackWidth` x `fallbackHeight` takes
// the picture's place, and one log line names the file.
engine::Node* makePopupPicture(const std::string& cacheName, const char* owner, float fallbackWidth,
                               float fallbackHeight);
