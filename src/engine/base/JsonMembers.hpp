#pragma once

#include <rapidjson/document.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace engine {

// The first member of each of `names` in one walk over the object (null where a name is absent), as
// FindMember would find them one by one: a repeated name is read from its first member. Readers of many
// small records take all their fields this way instead of one scan of the object per field.
template <std::size_t N>
std::array<const rapidjson::Value*, N> jsonMembers(const rapidjson::Value& object,
                                                   const std::array<std::string_view, N>& names) {
    std::array<const rapidjson::Value*, N> found{};
    for (const auto& m : object.GetObject()) {
        const std::string_view key(m.name.GetString(), m.name.GetStringLength());
        for (std::size_t i = 0; i < N; ++i) {
            if (key == names[i]) {
                if (!found[i])
                    found[i] = &m.value;
                break;
            }
        }
    }
    return found;
}

} // namespace engine
