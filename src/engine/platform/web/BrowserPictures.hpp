#pragma once

namespace engine {

// Hands the decoding of pictures to the browser's own decoders, in a worker of the page
// (web/pictures.pre.js), so that no frame waits for a decode on the main thread. Installed once, before
// the first picture is made; where the browser lacks what it needs, pictures decode as before.
void decodePicturesInBrowserWorker();

} // namespace engine
