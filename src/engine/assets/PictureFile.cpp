/*
 * Pairs picture bytes with the guard's verdict: a file's contents go from read through of, which
 * checks them and then moves them into shared ownership.
 */
#include "engine/assets/PictureFile.hpp"

#include "engine/assets/FileUtils.hpp"

namespace engine {

PictureFile PictureFile::read(const std::string& path) {
    std::vector<char> bytes = FileUtils::shared().getDataFromFile(path);
    // An empty file ends here too; the verdict keeps its default, Unreadable, and bytes is never
    // null.
    if (bytes.empty()) {
        PictureFile file;
        file.bytes = std::make_shared<const std::vector<char>>();
        file.check.refusal = "cannot read the file";
        return file;
    }
    return of(std::move(bytes));
}

PictureFile PictureFile::of(std::vector<char> bytes) {
    PictureFile file;
    file.check = checkPicture(bytes.data(), bytes.size());
    bytes.shrink_to_fit();
    file.bytes = std::make_shared<const std::vector<char>>(std::move(bytes));
    return file;
}

} // namespace engine
