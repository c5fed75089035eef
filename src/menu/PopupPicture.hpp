#pragma once

#include <string>

namespace engine {
class Node;
}

// The picture of a service-driven popup, loaded from the picture cache. When the file is missing (a failed
// or refused download) the popup still works: an empty stand-in of `fallbackWidth` x `fallbackHeight` takes
// the picture's place, and one log line names the file.
engine::Node* makePopupPicture(const std::string& path, const char* owner, float fallbackWidth,
                               float fallbackHeight);
