/*
 * Creates GET requests with empty fields, handed out through makeAutoreleased.
 */
#include "engine/http/HttpRequest.hpp"

namespace engine {

HttpRequest* HttpRequest::create() {
    return makeAutoreleased(new HttpRequest(), [](HttpRequest&) {});
}

} // namespace engine
