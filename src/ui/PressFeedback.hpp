#pragma once

namespace engine {
class MenuItemImage;
}

// Makes an item's selected image the 110 % copy centred on the item, the press feedback of every button.
void centreEnlargedSelectedImage(engine::MenuItemImage& item);
